/*
 * Lower- and upper-casing share one walk over the text, one UTF-8 code point at a time. ASCII
 * letters move by a fixed shift. Other code points are looked up by binary search in a table
 * sorted by code point and replaced by their mapped code points. Bytes that do not decode are
 * copied unchanged.
 */
#include "base/case_mapping.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include "base/lowercase_table.hpp"
#include "base/uppercase_table.hpp"
#include "base/utf8.hpp"

namespace vokra_daxel_base {

namespace {

// The text with every code point the table maps replaced by its mapping; ASCII letters move by
// `ascii_shift` when they lie in [`ascii_first`, `ascii_last`].
template <class Entry>
std::string map_case(std::string_view text, std::span<const Entry> table, char ascii_first,
                     char ascii_last, int ascii_shift) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t n = utf8::decode(text, at, cp);
        // A byte that starts no valid sequence is copied alone, and decoding resumes at the next
        // byte.
        if (n == 0) {
            out += text[at++];
            continue;
        }
        at += n;
        // ASCII never reaches the table: 'G' (0x47) moves by 32 to 'g' in lower_case.
        if (cp < 0x80) {
            const bool moves = cp >= static_cast<std::uint32_t>(ascii_first) &&
                               cp <= static_cast<std::uint32_t>(ascii_last);
            out += static_cast<char>(moves ? static_cast<int>(cp) + ascii_shift
                                           : static_cast<int>(cp));
            continue;
        }
        const auto it = std::lower_bound(
            table.begin(), table.end(), cp,
            [](const Entry& entry, std::uint32_t value) { return entry.code_point < value; });
        if (it == table.end() || it->code_point != cp) {
            utf8::append(out, cp);
            continue;
        }
        // Zero entries in mapped are skipped, so one entry yields one or several code points.
        for (const std::uint32_t mapped : it->mapped)
            if (mapped != 0) utf8::append(out, mapped);
    }
    return out;
}

}  // namespace

std::string lower_case(std::string_view text) {
    return map_case(text, std::span(lower_case_table, lower_case_count), 'A', 'Z', 'a' - 'A');
}

std::string upper_case(std::string_view text) {
    return map_case(text, std::span(upper_case_table, upper_case_count), 'a', 'z', 'A' - 'a');
}

}  // namespace vokra_daxel_base

/*
 * Lower-cases UTF-8 text: ASCII letters directly, other code points through a binary search of the
 * sorted mapping table. A match becomes its non-zero mapped code points, one or two; anything else
 * is re-encoded as it was. Bytes that do not decode are copied one at a time, unchanged.
 */
#include "base/lower_case.hpp"

#include <algorithm>
#include <cstdint>

#include "base/lowercase_table.hpp"
#include "base/utf8.hpp"

namespace vokra_daxel_base {

std::string lower_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const LowerCase* begin = lower_case_table;
    const LowerCase* end = begin + lower_case_count;
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t n = utf8::decode(text, at, cp);
        if (n == 0) {
            out += text[at++];
            continue;
        }
        at += n;
        if (cp < 0x80) {
            out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp - 'A' + 'a' : cp);
            continue;
        }
        const LowerCase* it = std::lower_bound(
            begin, end, cp,
            [](const LowerCase& l, std::uint32_t value) { return l.code_point < value; });
        if (it == end || it->code_point != cp) {
            utf8::append(out, cp);
            continue;
        }
        // A zero marks an unused place, so a one-code-point mapping writes only its first.
        for (const std::uint32_t mapped : it->mapped)
            if (mapped != 0) utf8::append(out, mapped);
    }
    return out;
}

}  // namespace vokra_daxel_base

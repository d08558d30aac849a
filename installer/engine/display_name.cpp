/*
 * Turns product names and identifiers into display names. It strips any repeated maker prefix with
 * its "." and any repeated "vokra-", splits the rest at dashes, and capitalizes each word. Listed
 * abbreviations are upper-cased whole in ASCII. Other words have only their first code point
 * mapped through the upper-case table.
 */
#include "installer/engine/display_name.hpp"

#include <algorithm>
#include <array>

#include "base/uppercase_table.hpp"
#include "base/utf8.hpp"
#include "index/constants.hpp"

namespace vokra_daxel {

namespace {

using vokra_daxel_base::upper_case_count;
using vokra_daxel_base::upper_case_table;
using vokra_daxel_base::UpperCase;

// lower_bound needs the table sorted by code_point. A code point missing from it is appended
// unchanged. A match may map to several code points, and zero entries in mapped are skipped.
void append_upper(std::string& out, std::uint32_t cp) {
    const UpperCase* begin = upper_case_table;
    const UpperCase* end = upper_case_table + upper_case_count;
    const UpperCase* it = std::lower_bound(
        begin, end, cp,
        [](const UpperCase& u, std::uint32_t value) { return u.code_point < value; });
    if (it == end || it->code_point != cp) {
        vokra_daxel_base::utf8::append(out, cp);
        return;
    }
    for (const std::uint32_t mapped : it->mapped)
        if (mapped != 0) vokra_daxel_base::utf8::append(out, mapped);
}

// Example: "vokra-vokra-x" with "vokra-" leaves "x".
void strip_repeated(std::string_view& text, std::string_view prefix) {
    while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
}

}  // namespace

std::string capitalize_word(std::string_view word) {
    if (word.empty()) return {};
    static constexpr std::array<std::string_view, 6> abbreviations{"n",  "fx", "eq",
                                                                   "eg", "ir", "pr1"};
    // Matching is exact and case-sensitive, and only a–z change. Example: "pr1" gives "PR1".
    if (std::find(abbreviations.begin(), abbreviations.end(), word) != abbreviations.end()) {
        std::string out(word);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    std::uint32_t cp = 0;
    const std::size_t n = vokra_daxel_base::utf8::decode(word, 0, cp);
    // decode gives 0 when the first bytes are not valid UTF-8.
    if (n == 0) return std::string(word);  // not UTF-8: nothing to upper-case
    std::string out;
    append_upper(out, cp);
    out.append(word.substr(n));
    return out;
}

std::string display_name(std::string_view name) {
    const std::string prefix = std::string(vokra_daxel_index::maker_prefix) + ".";
    strip_repeated(name, prefix);
    strip_repeated(name, "vokra-");
    std::string out;
    // Trace "tape-eq": "tape" gives "Tape", then a space is added, then "eq" gives "EQ" and npos
    // returns "Tape EQ". A double dash adds an empty word, so two spaces appear.
    for (;;) {
        const auto dash = name.find('-');
        out += capitalize_word(name.substr(0, dash));
        if (dash == std::string_view::npos) return out;
        out += ' ';
        name.remove_prefix(dash + 1);
    }
}

std::vector<std::string> product_names(std::span<const std::string_view> ids) {
    std::vector<std::string> names;
    names.reserve(ids.size());
    // Example: "vokra-tape-eq" gives "Vokra Tape EQ".
    for (const std::string_view id : ids) names.push_back("Vokra " + display_name(id));
    return names;
}

}  // namespace vokra_daxel

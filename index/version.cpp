/*
 * Decides which texts are versions and orders them: parsing splits at the first dash, reads each
 * dot-separated core piece as a number and keeps the pre-release text whole. compare_versions
 * parses both sides, falls back to byte order when either fails, then compares core numbers and
 * afterwards the pre-release's dot-separated identifiers. is_version makes the same checks as
 * parse_version without storing anything.
 */
#include "index/version.hpp"

#include <charconv>

namespace vokra_daxel_index {

namespace {

// A core number or numeric identifier: digits with one optional leading "+", at most 2^64 - 1.
std::optional<std::uint64_t> number(std::string_view piece) {
    // Only one plus sign is dropped, so "+7" is 7 while "+" and "++7" fail; leading zeros pass,
    // and "007" is 7.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    for (const char c : piece)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    // Above 2^64 - 1 from_chars reports out of range, so 18446744073709551616 gives none.
    const auto r = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (r.ec != std::errc()) return std::nullopt;
    return value;
}

// Empty pieces are kept: "1..0" gives "1", "", "0", and "." gives two empty pieces.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto dot = text.find('.');
        pieces.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) return pieces;
        text.remove_prefix(dot + 1);
    }
}

std::strong_ordering bytes(std::string_view a, std::string_view b) {
    const int c = a.compare(b);  // char_traits<char> compares as unsigned char
    return c < 0   ? std::strong_ordering::less
           : c > 0 ? std::strong_ordering::greater
                   : std::strong_ordering::equal;
}

}  // namespace

bool is_version(std::string_view text) {
    const auto dash = text.find('-');
    // A dash that ends the text leaves an empty pre-release and is refused; what follows a dash is
    // otherwise not checked.
    if (dash != std::string_view::npos && dash + 1 == text.size()) return false;
    std::string_view core = text.substr(0, dash);
    for (;;) {
        const auto dot = core.find('.');
        if (!number(core.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        core.remove_prefix(dot + 1);
    }
}

std::optional<ParsedVersion> parse_version(std::string_view text) {
    ParsedVersion parsed;
    const auto dash = text.find('-');
    std::string_view core = text.substr(0, dash);
    if (dash != std::string_view::npos) {
        if (dash + 1 == text.size()) return std::nullopt;
        parsed.pre_release = std::string(text.substr(dash + 1));
    }
    for (const std::string_view piece : split_dots(core)) {
        const auto value = number(piece);
        if (!value) return std::nullopt;
        parsed.core.push_back(*value);
    }
    return parsed;
}

std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
    const auto pa = parse_version(a);
    const auto pb = parse_version(b);
    if (!pa || !pb) return bytes(a, b);
    // Missing core numbers count as 0, so "1.0" equals "1.0.0".
    const std::size_t n = std::max(pa->core.size(), pb->core.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t x = i < pa->core.size() ? pa->core[i] : 0;
        const std::uint64_t y = i < pb->core.size() ? pb->core[i] : 0;
        if (x != y) return x <=> y;
    }
    if (!pa->pre_release && !pb->pre_release) return std::strong_ordering::equal;
    if (!pa->pre_release) return std::strong_ordering::greater;
    if (!pb->pre_release) return std::strong_ordering::less;
    const auto ia = split_dots(*pa->pre_release);
    const auto ib = split_dots(*pb->pre_release);
    for (std::size_t i = 0; i < std::min(ia.size(), ib.size()); ++i) {
        const auto na = number(ia[i]);
        const auto nb = number(ib[i]);
        std::strong_ordering order = std::strong_ordering::equal;
        if (na && nb) {
            order = *na <=> *nb;
        } else if (na || nb) {
            // A numeric identifier sorts before a non-numeric one: "10" before "a".
            order = na ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            order = bytes(ia[i], ib[i]);
        }
        if (order != 0) return order;
    }
    // With all shared identifiers equal the shorter list is less: "rc" before "rc.0".
    return ia.size() <=> ib.size();
}

}  // namespace vokra_daxel_index

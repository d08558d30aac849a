#pragma once
// Version texts: which texts are versions, and the one order of version texts.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vokra_daxel_index {

// A well-formed version text: the numbers before its first "-", and everything after it.
struct ParsedVersion {
    std::vector<std::uint64_t> core;
    std::optional<std::string> pre_release;
};

// The parsed version, or none when the text is not a well-formed version.
std::optional<ParsedVersion> parse_version(std::string_view text);

// Whether the text is a well-formed version (parse_version gives one), found without keeping
// its parts.
bool is_version(std::string_view text);

// Orders version text a against b: numbers compared as numbers, missing numbers as 0, a release
// above its pre-releases; when either text is no version, byte order.
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

}  // namespace vokra_daxel_index

#pragma once
// Small Unicode helpers for texts held as UTF-8 bytes.

#include <cstddef>
#include <optional>
#include <string_view>

namespace vokra_daxel_index {

// Decodes the code point that starts at text[pos] and moves pos past it. Returns none (and leaves
// pos unchanged) for a byte that does not start a well-formed UTF-8 sequence.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without White_Space characters at either end. A byte that is not well-formed UTF-8
// counts as a character that is not white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace vokra_daxel_index

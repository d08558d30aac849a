#pragma once
// The Unicode White_Space characters, for texts held as UTF-8 bytes.

#include <string_view>

namespace vokra_daxel_base {

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without White_Space characters at either end. A byte that is not well-formed UTF-8
// counts as a character that is not white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace vokra_daxel_base

#pragma once
// Which e-mail addresses the feedback window accepts.

#include <string_view>

namespace vokra_daxel_index {

// True when the text is at most 254 bytes, holds exactly one "@" that is neither its first nor
// its last character, and has no white space and no control character. The text is tested as
// given (no trimming); a text that is not well-formed UTF-8 is not an address.
bool valid_email(std::string_view text);

}  // namespace vokra_daxel_index

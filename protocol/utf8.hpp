#pragma once
// UTF-8 checks shared by the writers of JSON and the display text of paths.

#include <string>
#include <string_view>

namespace vokra_daxel_protocol {

// Replaces every invalid UTF-8 sequence in bytes by U+FFFD (one per maximal invalid subpart).
std::string lossy_utf8(std::string_view bytes);

// True when bytes are valid UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

}  // namespace vokra_daxel_protocol

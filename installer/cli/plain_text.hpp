#pragma once
// Texts from outside (names, versions, the service's messages, error texts carrying them) as the
// plain-text answers show them: nothing in them may steer the terminal.

#include <string>
#include <string_view>

namespace vokra_daxel {

// The text with every control character (U+0000-U+001F, U+007F, U+0080-U+009F) and every
// invalid UTF-8 sequence shown as U+FFFD. JSON answers escape control characters themselves.
std::string plain(std::string_view text);

}  // namespace vokra_daxel

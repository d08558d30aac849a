#pragma once
// Taking an option with one value out of the command's words.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vokra_daxel {

// Removes the first word equal to `name` and the word after it, which is the value whatever it
// looks like. Without such a word nothing changes; when it is the last word it is removed and
// there is no value. Later copies of the option stay.
std::optional<std::string> take_option(std::vector<std::string>& words, std::string_view name);

}  // namespace vokra_daxel

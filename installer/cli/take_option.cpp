/*
 * Erases the option word and then takes the word that moved into its place as the value; an option
 * word with nothing after it is still erased and gives no value.
 */
#include "installer/cli/take_option.hpp"

#include <algorithm>

namespace vokra_daxel {

std::optional<std::string> take_option(std::vector<std::string>& words, std::string_view name) {
    const auto option = std::ranges::find(words, name);
    if (option == words.end()) return std::nullopt;
    const auto value = words.erase(option);
    if (value == words.end()) return std::nullopt;
    std::string taken = std::move(*value);
    words.erase(value);
    return taken;
}

}  // namespace vokra_daxel

#pragma once
// The names the program shows for products: "vokra-tape-eq" and "com.vokra.vokra-tape-eq"
// both become "Tape EQ".

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vokra_daxel {

// The display name of a product name or identifier.
std::string display_name(std::string_view name);

// One word of a display name: the audio abbreviations in capitals, any other word with its
// first character upper-cased.
std::string capitalize_word(std::string_view word);

// "Vokra {display name}" for each identifier, in order.
std::vector<std::string> product_names(std::span<const std::string_view> ids);

}  // namespace vokra_daxel

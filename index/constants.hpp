#pragma once
// Fixed settings of the maker that the index library checks against.

#include <string_view>

namespace vokra_daxel_index {

// Opens every product identifier in the index.
inline constexpr std::string_view maker_prefix = "com.vokra";

// The identifier of the program's own product.
inline constexpr std::string_view own_product_id = "com.vokra.vokra-daxel";

// The only index format this program reads.
inline constexpr unsigned supported_format = 1;

}  // namespace vokra_daxel_index

#pragma once
// Upper- and lower-casing texts held as UTF-8 bytes: for showing small capitals and for
// comparing names without regard to case.

#include <string>
#include <string_view>

namespace vokra_daxel_base {

// The text lower-cased with the full Unicode mapping ("İ" gives "i̇"; no rule that depends on
// the language or the neighbouring characters); bytes that are not UTF-8 are kept as they are.
std::string lower_case(std::string_view text);

// The text upper-cased with the full Unicode mapping ("ß" gives "SS"); bytes that are not UTF-8
// are kept as they are.
std::string upper_case(std::string_view text);

}  // namespace vokra_daxel_base

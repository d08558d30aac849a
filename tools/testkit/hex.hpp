#pragma once
// Hexadecimal test data.

#include <string>
#include <string_view>

namespace vokra_daxel_testkit {

// The bytes written as pairs of hexadecimal digits; aborts on a malformed text (a broken test).
std::string from_hex(std::string_view hex);

}  // namespace vokra_daxel_testkit

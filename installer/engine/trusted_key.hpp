#pragma once
// The one key whose signature on the product index this build accepts.

#include <string_view>

namespace vokra_daxel {

// The Ed25519 public key in standard Base64 (44 characters), fixed when the program is built;
// nothing at run time can change it.
std::string_view trusted_key();

}  // namespace vokra_daxel

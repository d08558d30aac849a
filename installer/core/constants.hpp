#pragma once
// The program's own fixed values.

#include <string_view>

namespace vokra_daxel {

// The program's version: the project's version in the build (CMakeLists.txt), its one definition.
inline constexpr std::string_view program_version = VOKRA_DAXEL_VERSION;

// The platform whose builds this program installs; a build for "any" serves when none exists.
inline constexpr std::string_view program_platform = "macos-universal";
inline constexpr std::string_view any_platform = "any";

// The operating system named in feedback.
inline constexpr std::string_view system_name = "macos";

// The maker's service, used when neither --service nor VOKRA_DAXEL_SERVICE names another.
inline constexpr std::string_view default_service = "https://daxel.vokra.com/";

}  // namespace vokra_daxel

/*
 * Returns the --service value unchanged, even when it is empty; without it, the environment
 * variable when it is set and valid UTF-8; otherwise default_service. A variable that is not valid
 * UTF-8 is passed over without an error.
 */
#include "installer/cli/service_address.hpp"

#include <cstdlib>

#include "base/utf8.hpp"
#include "installer/core/constants.hpp"

namespace vokra_daxel {

std::string service_address(std::optional<std::string> option) {
    if (option) return std::move(*option);
    const char* value = std::getenv("VOKRA_DAXEL_SERVICE");
    if (value != nullptr && vokra_daxel_base::utf8::valid(value)) return value;
    return std::string(default_service);
}

}  // namespace vokra_daxel

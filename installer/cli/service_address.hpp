#pragma once
// Which service the program talks to.

#include <optional>
#include <string>

namespace vokra_daxel {

// The given address (from --service) when there is one, else VOKRA_DAXEL_SERVICE when it is set
// and valid UTF-8, else the maker's service.
std::string service_address(std::optional<std::string> option);

}  // namespace vokra_daxel

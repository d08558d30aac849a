#pragma once
// The name the window gives the maker's service: the host of the program's built-in service
// address, a fixed text also when another address is in use.

#include <string>
#include <string_view>

namespace vokra_daxel::gui {

// "daxel.vokra.com"
std::string_view service_host();

// "{host} can't be reached: check the internet connection"
std::string unreachable_notice();

}  // namespace vokra_daxel::gui

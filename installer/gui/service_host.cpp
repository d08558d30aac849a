/*
 * Derives the host from the built-in service address at compile time; both functions return that
 * fixed host whatever address is in use.
 */
#include "installer/gui/service_host.hpp"

#include "installer/core/constants.hpp"

namespace vokra_daxel::gui {

namespace {

// The host part of an address "scheme://host/…".
constexpr std::string_view host_of(std::string_view address) {
    // Without "://" the address is taken as starting at the host.
    const std::size_t start = address.find("://");
    if (start != std::string_view::npos) address.remove_prefix(start + 3);
    return address.substr(0, address.find('/'));
}

constexpr std::string_view default_host = host_of(default_service);
static_assert(!default_host.empty());

}  // namespace

std::string_view service_host() { return default_host; }

std::string unreachable_notice() {
    return std::string(default_host) + " can't be reached: check the internet connection";
}

}  // namespace vokra_daxel::gui

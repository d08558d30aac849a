/*
 * Looks up a logged request's headers by name and returns the first match, comparing ASCII
 * case-insensitively, or nothing.
 */
#include "tools/test-service/request_log.hpp"

#include "tools/test-service/socket.hpp"

namespace vokra_daxel_test_service {

std::optional<std::string> LoggedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (same_ignoring_case(key, name)) return value;
    return std::nullopt;
}

}  // namespace vokra_daxel_test_service

#pragma once
// The requests a loopback service has received, in order of arrival.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/test-service/answer.hpp"

namespace vokra_daxel_test_service {

struct LoggedRequest {
    std::string method;
    // The request target exactly as sent ("/index.json", "//index.json").
    std::string target;
    Headers headers;
    std::string body;
    // The client's port: requests over one connection share it.
    int remote_port = 0;

    // The first header of that name, matched without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

// Appended to by the service's threads, read by the test's. Each reader gets a snapshot.
class RequestLog {
public:
    void add(LoggedRequest request);
    std::vector<LoggedRequest> snapshot() const;

private:
    using List = std::vector<LoggedRequest>;
    std::atomic<std::shared_ptr<const List>> list_{std::make_shared<const List>()};
};

}  // namespace vokra_daxel_test_service

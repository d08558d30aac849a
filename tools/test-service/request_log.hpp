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

// Entries appended by a service's threads and read by the test's; each reader gets a snapshot.
template <class Entry>
class Log {
public:
    void add(Entry entry) {
        auto current = list_.load();
        while (true) {
            auto next = std::make_shared<List>(*current);
            next->push_back(entry);
            if (list_.compare_exchange_weak(current, std::shared_ptr<const List>(std::move(next))))
                return;
        }
    }
    std::vector<Entry> snapshot() const { return *list_.load(); }

private:
    using List = std::vector<Entry>;
    std::atomic<std::shared_ptr<const List>> list_{std::make_shared<const List>()};
};

using RequestLog = Log<LoggedRequest>;

}  // namespace vokra_daxel_test_service

#include "tools/test-service/request_log.hpp"

#include <algorithm>

namespace vokra_daxel_test_service {

std::optional<std::string> LoggedRequest::header(std::string_view name) const {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(),
                       [&](char a, char b) { return lower(a) == lower(b); }))
            return value;
    }
    return std::nullopt;
}

void RequestLog::add(LoggedRequest request) {
    auto current = list_.load();
    while (true) {
        auto next = std::make_shared<List>(*current);
        next->push_back(request);
        if (list_.compare_exchange_weak(current, std::shared_ptr<const List>(std::move(next))))
            return;
    }
}

std::vector<LoggedRequest> RequestLog::snapshot() const { return *list_.load(); }

}  // namespace vokra_daxel_test_service

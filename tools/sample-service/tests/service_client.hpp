#pragma once
// What the sample service's tests share: the program's client seen as short outcome texts, and
// raw requests for what that client never sends.

#include <string>
#include <string_view>
#include <vector>

#include "installer/service/http.hpp"
#include "protocol/feedback.hpp"

namespace vokra_daxel_sample_service::testing {

namespace records = vokra_daxel_protocol::feedback;

inline constexpr std::string_view install_a = "0123456789abcdef0123456789abcdef";
inline constexpr std::string_view install_b = "fedcba9876543210fedcba9876543210";

// Clears the proxy variables for the life of the object, so that a proxy set on the machine
// never comes between the client and the loopback service.
class NoProxy {
public:
    NoProxy();
    ~NoProxy();
};

// A message as the program sends it.
records::Post post_of(std::string_view install_id, std::optional<std::int64_t> thread,
                      std::string about, std::string text);

// "posted <thread> <message>", "refused <reason>: <message>" or the error's text.
std::string send(vokra_daxel::Http& http, const records::Post& post);

// The installation's threads, one line each ("#1 about X created T read|unread") followed by a
// line per message ("  3 at T vokra|user: text"); or the error's case and text.
std::string threads(vokra_daxel::Http& http, std::string_view install_id);

// A file of the service, "body: <bytes>", or the error's text.
std::string fetch(vokra_daxel::Http& http, std::string_view path);

struct RawAnswer {
    int status = 0;
    std::string content_type;
    std::string retry_after;
    std::string body;
};

// One request to base + path without the program's client; status 0 when nothing came back.
RawAnswer raw_request(const std::string& base, const std::string& method, const std::string& path,
                      const std::string& body = {});

}  // namespace vokra_daxel_sample_service::testing

#pragma once
// The program's client of the maker's service over HTTP/1.1 and TLS.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "installer/service/source.hpp"

namespace vokra_daxel {

// Settings only tests change; the program uses these values.
struct HttpTestSettings {
    // A PEM file of the authorities to check servers against; empty means the system's roots.
    std::string ca_file;
    // A transfer that makes no progress for this long ends.
    std::chrono::seconds stall_limit{60};
    // A transfer that moves fewer than slow_bytes_per_second bytes a second on average over
    // slow_window ends: a trickle holds a command no less than silence does.
    std::chrono::seconds slow_window{60};
    std::uint64_t slow_bytes_per_second = 100;
    // The final answer's head must have arrived this long after the request was sent.
    std::chrono::seconds head_limit{300};
    // The whole time of a small document: "index.json", "index.sig" and the feedback answers.
    std::chrono::seconds document_limit{600};
};

class ConnectionSlot;

// One client of the service at one base address. Used by one thread at a time; the bodies it
// hands out are independent of it and may outlive it.
class Http final : public Source {
public:
    // The base address gains a final "/" when it has none. Never fails: an address the client
    // can't use makes every call fail with Error::Unreachable.
    explicit Http(std::string_view base);
    Http(std::string_view base, HttpTestSettings test_settings);

    // The base address, always ending in "/".
    const std::string& base() const { return base_; }

    Result<std::unique_ptr<Body>> fetch(std::string_view path) override;
    Result<PostAnswer> post_feedback(const vokra_daxel_protocol::feedback::Post& post) override;
    Result<std::vector<vokra_daxel_protocol::feedback::TesterThread>> feedback_threads(
        std::string_view install_id) override;

private:
    std::string base_;
    HttpTestSettings settings_;
    std::shared_ptr<ConnectionSlot> idle_;
};

}  // namespace vokra_daxel

#pragma once
// A loopback service that answers every request with exactly the bytes it is given, for
// answers no well-behaved server sends: a garbage head, a head and then silence, or a head
// dripping in slowly.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/test-service/request_log.hpp"
#include "tools/test-service/socket.hpp"

namespace vokra_daxel_test_service {

class RawService {
public:
    // What happens on the connection after the answer's bytes.
    enum class Then { Close, Stall };

    // After the answer's bytes: `piece` sent again and again, one every `pace`, until the client
    // goes away, or for at most `lasting` (then the connection closes), so that a client that
    // waits for ever still ends. The bound is minutes: a client on a busy machine must meet its
    // own limits long before the drip ends.
    struct Drip {
        std::string piece;
        std::chrono::milliseconds pace;
        std::chrono::seconds lasting{300};
    };

    // Throws std::system_error when it can't listen.
    explicit RawService(std::string answer, Then then = Then::Close);
    RawService(std::string answer, Drip drip);
    RawService(const RawService&) = delete;
    RawService& operator=(const RawService&) = delete;
    ~RawService();

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/".
    std::string base() const;
    // Every request received so far, head and body, byte for byte.
    std::vector<std::string> requests() const;

private:
    void run();

    const std::string answer_;
    const Then then_;
    const std::optional<Drip> drip_;
    Socket listener_;
    int port_ = 0;
    Log<std::string> requests_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace vokra_daxel_test_service

#pragma once
// A loopback forward proxy for tests: it tunnels CONNECT requests and forwards plain requests
// in absolute form to their loopback target, and logs the request line of each.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tools/test-service/request_log.hpp"
#include "tools/test-service/socket.hpp"

namespace vokra_daxel_test_service {

class StandInProxy {
public:
    // Throws std::system_error when it can't listen.
    StandInProxy();
    StandInProxy(const StandInProxy&) = delete;
    StandInProxy& operator=(const StandInProxy&) = delete;
    ~StandInProxy();

    // "http://127.0.0.1:PORT", the form proxy variables take.
    std::string address() const;
    // The first line of every request the proxy received ("CONNECT 127.0.0.1:4433 HTTP/1.1").
    std::vector<std::string> requests() const;

private:
    void run();
    void serve(Socket client);

    Socket listener_;
    int port_ = 0;
    Log<std::string> requests_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace vokra_daxel_test_service

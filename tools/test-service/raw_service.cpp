/*
 * Runs one background thread that takes loopback connections one at a time, logs each request,
 * writes the fixed answer, and then closes, drips more bytes, or stalls. The constructors open the
 * listener before starting the thread, so port_ is known when they return. The destructor sets
 * stopping_ and joins, and every wait in run watches that flag.
 */
#include "tools/test-service/raw_service.hpp"

#include <sys/socket.h>

namespace vokra_daxel_test_service {

RawService::RawService(std::string answer, Then then)
    : answer_(std::move(answer)), then_(then), listener_(listen_loopback()) {
    port_ = port_of(listener_);
    thread_ = std::thread([this] { run(); });
}

RawService::RawService(std::string answer, Drip drip)
    : answer_(std::move(answer)),
      then_(Then::Close),
      drip_(std::move(drip)),
      listener_(listen_loopback()) {
    port_ = port_of(listener_);
    thread_ = std::thread([this] { run(); });
}

RawService::~RawService() {
    stopping_ = true;
    thread_.join();
}

std::string RawService::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<std::string> RawService::requests() const { return requests_.snapshot(); }

void RawService::run() {
    // wait_readable polls in 20 ms steps, so this loop ends soon after stopping_ is set.
    while (wait_readable(listener_.fd(), stopping_)) {
        Socket connection(::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.valid()) continue;
        const auto request = read_request(connection.fd(), stopping_);
        if (!request) continue;
        requests_.add(*request);
        write_all(connection.fd(), answer_);
        if (drip_) {
            const auto until = std::chrono::steady_clock::now() + drip_->lasting;
            while (!stopping_ && std::chrono::steady_clock::now() < until &&
                   write_all(connection.fd(), drip_->piece))
                std::this_thread::sleep_for(drip_->pace);
        }
        // A stall blocks this only thread until destruction, so later connections wait unaccepted
        // in the backlog.
        if (then_ == Then::Stall) wait_for(stopping_);
    }
}

}  // namespace vokra_daxel_test_service

#pragma once
// Running a loopback service until SIGINT or SIGTERM, for the service programs.

#include <csignal>

namespace vokra_daxel_test_service {

// Blocks SIGINT and SIGTERM in the calling thread from construction on, so that the threads it
// starts afterwards (a service's) inherit the block and only wait() receives them.
class StopSignals {
public:
    StopSignals();
    // Returns once SIGINT or SIGTERM has arrived.
    void wait() const;

private:
    sigset_t set_;
};

}  // namespace vokra_daxel_test_service

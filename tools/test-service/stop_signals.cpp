/*
 * Blocks SIGINT and SIGTERM with pthread_sigmask at construction, then takes one with sigwait, so
 * these signals are received synchronously rather than by a handler.
 */
#include "tools/test-service/stop_signals.hpp"

#include <pthread.h>

namespace vokra_daxel_test_service {

StopSignals::StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
}

void StopSignals::wait() const {
    int signal = 0;
    sigwait(&set_, &signal);
}

}  // namespace vokra_daxel_test_service

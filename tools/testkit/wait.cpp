#include "tools/testkit/wait.hpp"

#include <thread>

namespace vokra_daxel_testkit {

Waited wait_until(const std::function<bool()>& done, const Watched* watched,
                  std::chrono::milliseconds limit, std::chrono::milliseconds pause) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Whether the program had ended is taken before the last look, so that what it did
        // just before it ended still counts.
        const std::optional<std::string> ended = watched ? watched->ended() : std::nullopt;
        if (done()) return {true, ""};
        if (ended) return {false, *ended};
        if (std::chrono::steady_clock::now() >= end) {
            return {false, "nothing came within " +
                               std::to_string(
                                   std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                               " s"};
        }
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace vokra_daxel_testkit

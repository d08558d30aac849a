#pragma once
// Waiting in a test for what a program does (a file, a line, a window): a wait ends as soon as
// the awaited thing happened, and also as soon as the program it watches has ended, since then
// nothing more can come; only a fault runs into its generous time limit.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace vokra_daxel_testkit {

// How long a test waits for what it expects: far longer than a busy machine takes.
inline constexpr std::chrono::milliseconds patience{std::chrono::minutes(2)};

// A process that a wait watches.
class Watched {
public:
    virtual ~Watched() = default;
    // How it ended, with its last output, for the failure message; none while it runs.
    virtual std::optional<std::string> ended() const = 0;
};

// How a wait went: done, or why not (the watched program ended, or the time ran out).
struct Waited {
    bool done = false;
    std::string why;
    explicit operator bool() const { return done; }
};

// Checks `done` every `pause` until it holds, for at most `limit`; stops early once `watched`
// (when given) has ended and `done` still does not hold.
Waited wait_until(const std::function<bool()>& done, const Watched* watched = nullptr,
                  std::chrono::milliseconds limit = patience,
                  std::chrono::milliseconds pause = std::chrono::milliseconds(10));

}  // namespace vokra_daxel_testkit

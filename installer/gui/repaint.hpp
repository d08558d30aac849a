#pragma once
// Asking the window for a repaint from any thread. A handle is cheap to copy; all copies share
// one state that outlives the window, so a worker still running after the window has gone
// touches nothing destroyed: its requests are simply kept and wake no one.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vokra_daxel::gui {

class Repaint {
public:
    using Clock = std::chrono::steady_clock;

    // A handle that no window listens to yet.
    Repaint();

    // Asks for a frame as soon as possible. Safe from any thread, also after the window has gone.
    void request() const;
    // Asks for a frame no later than `delay` from now; the window keeps only the nearest such
    // moment. Safe from any thread.
    void request_after(Clock::duration delay) const;

    // The window's side (its own thread only).

    // Installs what wakes the window's event wait (it must itself be safe from any thread).
    void attach(std::function<void()> wake) const;
    // Stops waking the window; returns once no request is inside `wake` any more, so the
    // window's toolkit may then be shut down.
    void switch_off() const;
    // What makes a frame due: a request, a delayed one whose moment has come, or both.
    struct Due {
        bool requested = false;
        bool fell_due = false;
        explicit operator bool() const { return requested || fell_due; }
    };
    // Whether a frame is due at `now`, and why; clears what it reports.
    Due take_due(Clock::time_point now) const;
    // The nearest delayed moment still pending, if any.
    std::optional<Clock::time_point> next_deadline() const;

private:
    struct Shared {
        std::atomic<bool> requested{false};
        std::mutex mutex;
        std::function<void()> wake;                 // guarded by mutex
        std::optional<Clock::time_point> deadline;  // guarded by mutex
    };

    void wake_window() const;

    std::shared_ptr<Shared> shared_;
};

}  // namespace vokra_daxel::gui

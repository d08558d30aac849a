/*
 * Holds one repaint state that every copy of a handle shares. request raises an atomic flag and
 * wakes the window, and request_after keeps the earliest pending deadline. The window's loop
 * consumes both through take_due and waits until next_deadline. The wake callback and the deadline
 * share one mutex.
 */
#include "installer/gui/repaint.hpp"

#include <utility>

namespace vokra_daxel::gui {

Repaint::Repaint() : shared_(std::make_shared<Shared>()) {}

void Repaint::request() const {
    shared_->requested.store(true, std::memory_order_release);
    wake_window();
}

void Repaint::request_after(Clock::duration delay) const {
    const Clock::time_point moment = Clock::now() + delay;
    std::lock_guard lock(shared_->mutex);
    // Only the earliest moment is kept: with 5 ms pending, a request for 8 ms returns here without
    // waking anyone.
    if (shared_->deadline && *shared_->deadline <= moment) return;
    shared_->deadline = moment;
    // The window may be waiting for a later moment (or none): wake it to wait anew.
    if (shared_->wake) shared_->wake();
}

void Repaint::attach(std::function<void()> wake) const {
    std::lock_guard lock(shared_->mutex);
    shared_->wake = std::move(wake);
}

void Repaint::switch_off() const {
    std::function<void()> gone;
    std::lock_guard lock(shared_->mutex);
    // Taking the mutex waits out any wake call in progress. The old callable is destroyed only
    // after the lock is released, because gone was declared before lock.
    gone.swap(shared_->wake);
}

Repaint::Due Repaint::take_due(Clock::time_point now) const {
    Due due;
    due.requested = shared_->requested.exchange(false, std::memory_order_acq_rel);
    std::lock_guard lock(shared_->mutex);
    if (shared_->deadline && *shared_->deadline <= now) {
        shared_->deadline.reset();
        due.fell_due = true;
    }
    return due;
}

std::optional<Repaint::Clock::time_point> Repaint::next_deadline() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->deadline;
}

void Repaint::wake_window() const {
    std::lock_guard lock(shared_->mutex);
    if (shared_->wake) shared_->wake();
}

}  // namespace vokra_daxel::gui

#pragma once
// An unbounded channel between threads: many senders, one receiver. Both ends share the
// channel's state, so either end may outlive the other and every thread that holds an end
// touches only what it owns. The window takes without blocking; a worker waits.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vokra_daxel::gui {

// Why a non-blocking take gave no value: nothing waiting yet, or nothing waiting and every
// sender gone (nothing will ever come).
enum class NoValue { Empty, Disconnected };

template <typename T>
class Sender;
template <typename T>
class Receiver;

// A new channel's two ends.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel();

namespace channel_detail {

template <typename T>
struct State {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<T> queue;
    std::size_t senders = 1;
    bool receiver_alive = true;
};

}  // namespace channel_detail

// The sending end. Copies are further senders; the receiver sees the channel disconnected once
// the last one is gone.
template <typename T>
class Sender {
public:
    Sender(const Sender& other) : state_(other.state_) {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { release(); }

    // Puts the value at the end of the queue and wakes the receiver. False when the receiver is
    // gone (the value is dropped).
    bool send(T value) const {
        if (!state_) return false;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) return false;
            state_->queue.push_back(std::move(value));
        }
        state_->arrived.notify_one();
        return true;
    }

private:
    friend std::pair<Sender<T>, Receiver<T>> make_channel<T>();
    explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

    void release() noexcept {
        if (!state_) return;
        bool last = false;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) state_->arrived.notify_all();
        state_.reset();
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

// The receiving end; there is only one. Values sent before the last sender went are still
// taken, in the order sent, before the channel reports itself disconnected.
template <typename T>
class Receiver {
public:
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        Receiver gone(std::move(*this));
        state_ = std::move(other.state_);
        return *this;
    }
    // Senders see the channel closed from now on; values still queued are dropped here.
    ~Receiver() {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->queue);
        }
    }

    // The next value without waiting, or why there is none.
    std::expected<T, NoValue> try_receive() {
        if (!state_) return std::unexpected(NoValue::Disconnected);
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty()) {
            return std::unexpected(state_->senders == 0 ? NoValue::Disconnected : NoValue::Empty);
        }
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        return value;
    }

    // The next value, waiting for it as long as a sender remains; none once the channel is
    // empty and every sender is gone.
    std::optional<T> receive() {
        if (!state_) return std::nullopt;
        std::unique_lock lock(state_->mutex);
        state_->arrived.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        if (state_->queue.empty()) return std::nullopt;
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        return value;
    }

    // The next value, waiting for it until the deadline at the latest: Empty when the deadline
    // passed, Disconnected once the channel is empty and every sender is gone.
    std::expected<T, NoValue> receive_until(std::chrono::steady_clock::time_point deadline) {
        if (!state_) return std::unexpected(NoValue::Disconnected);
        std::unique_lock lock(state_->mutex);
        state_->arrived.wait_until(lock, deadline,
                                   [&] { return !state_->queue.empty() || state_->senders == 0; });
        if (state_->queue.empty()) {
            return std::unexpected(state_->senders == 0 ? NoValue::Disconnected : NoValue::Empty);
        }
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        return value;
    }

private:
    friend std::pair<Sender<T>, Receiver<T>> make_channel<T>();
    explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<channel_detail::State<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<channel_detail::State<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace vokra_daxel::gui

#pragma once
// A queue between threads that holds items up to a bound in units the caller chooses (bytes,
// or one per item), so that a stage running ahead waits for the one behind it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vokra_daxel_base {

template <class T>
class BoundedQueue {
public:
    // A queue that holds at most `capacity` units at a time.
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // Adds an item of `cost` units, waiting until it fits; an item dearer than the whole
    // capacity fits once the queue is empty. False, without adding it, once the queue is closed.
    bool push(T item, std::size_t cost = 1) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] {
            return closed_ || held_ == 0 || held_ + cost <= capacity_;
        });
        if (closed_) return false;
        held_ += cost;
        items_.emplace_back(std::move(item), cost);
        ready_.notify_one();
        return true;
    }

    // Takes the oldest item, waiting for one; nothing once the queue is closed and empty.
    std::optional<T> pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !items_.empty() || closed_; });
        if (items_.empty()) return std::nullopt;
        auto [item, cost] = std::move(items_.front());
        items_.pop_front();
        held_ -= cost;
        room_.notify_all();
        return std::move(item);
    }

    // Ends the queue: waiting pushes fail, pops give what is left and then nothing.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        room_.notify_all();
        ready_.notify_all();
    }

    // Ends the queue and drops what it holds.
    void abandon() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        items_.clear();
        held_ = 0;
        room_.notify_all();
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable room_;
    std::condition_variable ready_;
    std::deque<std::pair<T, std::size_t>> items_;
    std::size_t capacity_;
    std::size_t held_ = 0;
    bool closed_ = false;
};

}  // namespace vokra_daxel_base

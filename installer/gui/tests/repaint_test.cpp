#include "installer/gui/repaint.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vokra_daxel::gui {
namespace {

using namespace std::chrono_literals;
using Clock = Repaint::Clock;

TEST(RepaintTest, RequestWakesTheWindowAndIsTakenOnce) {
    Repaint repaint;
    std::atomic<int> wakes{0};
    repaint.attach([&] { ++wakes; });
    EXPECT_FALSE(repaint.take_due(Clock::now()));
    const Repaint copy = repaint;
    copy.request();
    EXPECT_EQ(wakes, 1);
    const Repaint::Due due = repaint.take_due(Clock::now());
    EXPECT_TRUE(due.requested);
    EXPECT_FALSE(due.fell_due);
    EXPECT_FALSE(repaint.take_due(Clock::now()));
}

TEST(RepaintTest, RequestsBeforeTheWindowListensAreKept) {
    Repaint repaint;
    repaint.request();
    std::atomic<int> wakes{0};
    repaint.attach([&] { ++wakes; });
    EXPECT_EQ(wakes, 0);
    EXPECT_TRUE(repaint.take_due(Clock::now()));
}

TEST(RepaintTest, DelayedRequestsKeepTheNearestMomentAndFallDueThen) {
    Repaint repaint;
    std::atomic<int> wakes{0};
    repaint.attach([&] { ++wakes; });
    EXPECT_EQ(repaint.next_deadline(), std::nullopt);

    const Clock::time_point before = Clock::now();
    repaint.request_after(10s);
    repaint.request_after(2s);
    repaint.request_after(5s);  // later than the pending one: changes nothing, wakes no one
    const Clock::time_point after = Clock::now();
    EXPECT_EQ(wakes, 2);
    const auto deadline = repaint.next_deadline();
    ASSERT_TRUE(deadline.has_value());
    EXPECT_GE(*deadline, before + 2s);
    EXPECT_LE(*deadline, after + 2s);

    EXPECT_FALSE(repaint.take_due(*deadline - 1ms));
    const Repaint::Due due = repaint.take_due(*deadline);
    EXPECT_TRUE(due.fell_due);
    EXPECT_FALSE(due.requested);
    EXPECT_EQ(repaint.next_deadline(), std::nullopt);  // the later ones were folded into it
    EXPECT_FALSE(repaint.take_due(*deadline + 20s));
}

// The shell switches the handle off before it shuts GLFW down: once switch_off has returned,
// no thread may be inside the wake function, however hard threads keep requesting.
TEST(RepaintTest, NoWakeHappensOnceSwitchedOff) {
    Repaint repaint;
    std::atomic<bool> off{false};
    std::atomic<int> wakes_while_off{0};
    std::atomic<int> wakes{0};
    repaint.attach([&] {
        ++wakes;
        std::this_thread::yield();
        if (off) ++wakes_while_off;
    });
    std::atomic<bool> stop{false};
    std::atomic<int> requests_while_off{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([repaint, &stop, &off, &requests_while_off, t] {
            while (!stop) {
                const bool was_off = off;
                if (t % 2 == 0) {
                    repaint.request();
                } else {
                    repaint.request_after(1ms);
                    repaint.request_after(0ms);
                }
                if (was_off) ++requests_while_off;
            }
        });
    }
    while (wakes < 1000) std::this_thread::yield();
    repaint.switch_off();
    off = true;
    // The workers go on requesting thousands of times once the handle is off.
    while (requests_while_off < 4000) std::this_thread::yield();
    stop = true;
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(wakes_while_off, 0);
}

// A detached worker keeps its copy after the window and its handle are gone; its requests
// then touch only the state its copy owns.
TEST(RepaintTest, ThreadRequestingAfterTheWindowHasGoneTouchesNothingDestroyed) {
    auto wakes = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> window_gone{false};
    std::atomic<int> after{0};
    std::thread worker;
    {
        auto window = std::make_unique<Repaint>();
        window->attach([wakes] { ++*wakes; });
        worker = std::thread([copy = *window, &window_gone, &after] {
            while (after < 2000) {
                copy.request();
                copy.request_after(1ms);
                if (window_gone) ++after;
            }
        });
        while (*wakes < 100) std::this_thread::yield();
        window->switch_off();
        window.reset();
        window_gone = true;
    }
    const int wakes_when_gone = *wakes;
    worker.join();
    EXPECT_EQ(*wakes, wakes_when_gone);
    EXPECT_EQ(after, 2000);
}

}  // namespace
}  // namespace vokra_daxel::gui

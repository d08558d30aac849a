/*
 * Checks the channel that make_channel builds: a copyable Sender and a movable Receiver sharing
 * one queue. Values come out in the order sent. try_receive and receive_until report
 * NoValue::Empty while a sender lives, and NoValue::Disconnected once every sender is gone and the
 * queue is drained; receive blocks and then yields nullopt. send returns false once the receiver
 * is gone. Several tests use real sleeps and threads, so they rest on timing margins.
 */
#include "installer/gui/channel.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vokra_daxel::gui {
namespace {

using namespace std::chrono_literals;

TEST(ChannelTest, ValuesArriveInTheOrderSentAndAnEmptyOpenChannelSaysEmpty) {
    auto [sender, receiver] = make_channel<std::string>();
    // A fresh channel still has its sender, so an empty queue reads as Empty rather than
    // Disconnected.
    EXPECT_EQ(receiver.try_receive().error(), NoValue::Empty);
    EXPECT_TRUE(sender.send("one"));
    EXPECT_TRUE(sender.send("two"));
    EXPECT_EQ(receiver.try_receive().value(), "one");
    EXPECT_EQ(receiver.receive().value(), "two");
    EXPECT_EQ(receiver.try_receive().error(), NoValue::Empty);
}

TEST(ChannelTest, ReceiverSeesDisconnectionOnlyAfterTheLastSenderAndTheQueuedValues) {
    auto [sender, receiver] = make_channel<int>();
    // The copy lives on the heap so reset() can destroy it at a chosen moment, after the original
    // sender.
    auto copy = std::make_unique<Sender<int>>(sender);
    EXPECT_TRUE(copy->send(1));
    { Sender<int> gone(std::move(sender)); }
    EXPECT_EQ(receiver.try_receive().value(), 1);
    EXPECT_EQ(receiver.try_receive().error(), NoValue::Empty);  // the copy still sends

    EXPECT_TRUE(copy->send(2));
    copy.reset();
    EXPECT_EQ(receiver.try_receive().value(), 2);
    // Disconnected appears only after the queued 2 is taken: values sent before the last sender
    // went are still delivered.
    EXPECT_EQ(receiver.try_receive().error(), NoValue::Disconnected);
    EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(ChannelTest, ReceivingUntilADeadlineWaitsForAValueOrTheLastSenderAtMostThatLong) {
    auto [sender, receiver] = make_channel<int>();
    const auto start = std::chrono::steady_clock::now();
    // No sender goes during this wait, so it runs the full 100 ms and reports Empty; the next
    // check proves it did not return early.
    EXPECT_EQ(receiver.receive_until(start + 100ms).error(), NoValue::Empty);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);

    // The sender is moved into the thread, so its destruction there, 50 ms after the send, is what
    // disconnects the receiver.
    std::thread later([sender = std::move(sender)]() mutable {
        std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(sender.send(3));
        std::this_thread::sleep_for(50ms);
        Sender<int> gone(std::move(sender));
    });
    // Each wait ends on what happened (the value, the sender going), long before the deadline.
    const auto far = std::chrono::steady_clock::now() + 120s;
    EXPECT_EQ(receiver.receive_until(far).value(), 3);
    EXPECT_EQ(receiver.receive_until(far).error(), NoValue::Disconnected);
    // Both waits end long before the 120 s deadline, so the send and the last sender's destruction
    // wake the receiver, not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now(), far);
    later.join();
}

TEST(ChannelTest, AssigningOverASenderLetsGoOfItsOldChannel) {
    auto [first_sender, first_receiver] = make_channel<int>();
    auto [second_sender, second_receiver] = make_channel<int>();
    // Copy-assigning moves first_sender onto the second channel; the first channel is left with no
    // sender, so its receiver reads Disconnected at once.
    first_sender = second_sender;
    EXPECT_EQ(first_receiver.try_receive().error(), NoValue::Disconnected);
    EXPECT_TRUE(first_sender.send(7));
    second_sender = Sender<int>(first_sender);
    EXPECT_EQ(second_receiver.try_receive().value(), 7);
    EXPECT_EQ(second_receiver.try_receive().error(), NoValue::Empty);
}

TEST(ChannelTest, MovedFromEndsNeitherSendNorReceiveNorKeepTheChannelOpen) {
    auto [sender, receiver] = make_channel<int>();
    Sender<int> moved(std::move(sender));
    EXPECT_FALSE(sender.send(1));  // NOLINT: the moved-from end is defined to refuse
    Receiver<int> taken(std::move(receiver));
    EXPECT_EQ(receiver.try_receive().error(), NoValue::Disconnected);  // NOLINT
    EXPECT_EQ(receiver.receive(), std::nullopt);                       // NOLINT
    EXPECT_TRUE(moved.send(2));
    EXPECT_EQ(taken.try_receive().value(), 2);
}

TEST(ChannelTest, SendFailsOnceTheReceiverIsGoneAndQueuedValuesAreDropped) {
    // shared_ptr values make the queue's copies countable: use_count 2 means the queue holds one
    // copy besides token.
    auto [sender, receiver] = make_channel<std::shared_ptr<int>>();
    const auto token = std::make_shared<int>(5);
    EXPECT_TRUE(sender.send(token));
    EXPECT_EQ(token.use_count(), 2);
    { Receiver<std::shared_ptr<int>> gone(std::move(receiver)); }
    EXPECT_EQ(token.use_count(), 1);  // the queued copy went with the receiver
    EXPECT_FALSE(sender.send(token));
    EXPECT_EQ(token.use_count(), 1);
}

TEST(ChannelTest, ManySendersOnManyThreadsDeliverEverythingInEachSendersOrder) {
    constexpr int threads = 8;
    constexpr int each = 5000;
    auto [sender, receiver] = make_channel<std::pair<int, int>>();
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t) {
        // Each thread captures its own copy of the sender. The original is dropped just after, so
        // the receive loop ends only when the last thread's copy goes.
        senders.emplace_back([t, mine = sender] {
            for (int i = 0; i < each; ++i) EXPECT_TRUE(mine.send({t, i}));
        });
    }
    { Sender<std::pair<int, int>> gone(std::move(sender)); }
    std::vector<int> next(threads, 0);
    int total = 0;
    while (auto value = receiver.receive()) {
        // next[t] is the sequence number expected from thread t; 8 threads of 5000 give 40000
        // values in total.
        ASSERT_EQ(value->second, next[value->first]) << "sender " << value->first;
        ++next[value->first];
        ++total;
    }
    for (std::thread& thread : senders) thread.join();
    EXPECT_EQ(total, threads * each);
}

TEST(ChannelTest, BlockingReceiveWakesForAValueAndForTheLastSenderGoing) {
    auto [sender, receiver] = make_channel<int>();
    auto [done_sender, done_receiver] = make_channel<std::optional<int>>();
    // The worker reports each receive result over a second channel, so the test can see whether it
    // is still blocked.
    std::thread worker([receiver = std::move(receiver), done = std::move(done_sender)]() mutable {
        done.send(receiver.receive());
        done.send(receiver.receive());
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(done_receiver.try_receive().error(), NoValue::Empty);  // still waiting
    EXPECT_TRUE(sender.send(3));
    EXPECT_EQ(done_receiver.receive().value(), std::optional<int>(3));
    { Sender<int> gone(std::move(sender)); }
    // Dropping the only sender wakes the worker's second receive with nullopt.
    EXPECT_EQ(done_receiver.receive().value(), std::nullopt);
    worker.join();
}

// A worker that outlives the window: the window's ends go while the worker still sends and
// waits; it sees the channels closed and touches nothing that was destroyed.
TEST(ChannelTest, ThreadOutlivingTheOtherEndsSeesThemClosed) {
    auto [command_sender, command_receiver] = make_channel<int>();
    auto [event_sender, event_receiver] = make_channel<std::string>();
    std::atomic<int> refused{0};
    std::thread worker([commands = std::move(command_receiver), events = std::move(event_sender),
                        &refused]() mutable {
        while (auto command = commands.receive()) {
            for (int i = 0; i < 100; ++i) {
                if (!events.send(std::string(64, 'x'))) ++refused;
            }
        }
        if (!events.send("after")) ++refused;
    });
    EXPECT_TRUE(command_sender.send(1));
    EXPECT_TRUE(event_receiver.receive().has_value());
    { Receiver<std::string> window_events(std::move(event_receiver)); }
    EXPECT_TRUE(command_sender.send(2));  // the worker's end is still there
    { Sender<int> window_commands(std::move(command_sender)); }
    worker.join();
    // The second command's 100 sends and the final "after" send all come after the event receiver
    // went, giving at least 101 refusals; late sends from the first batch may add more, hence GE.
    EXPECT_GE(refused.load(), 101);
}

}  // namespace
}  // namespace vokra_daxel::gui

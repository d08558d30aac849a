// The feedback worker without a window: requests queued for it, run against the sample service
// in-process with "feedback.json" in a temporary home folder, and the results it sent.

#include "installer/gui/feedback_worker.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "installer/feedback/feedback_file.hpp"
#include "tools/sample-service/sample_service.hpp"
#include "tools/testkit/file_helpers.hpp"

namespace vokra_daxel::gui {
namespace {

namespace fs = std::filesystem;
using namespace vokra_daxel::testing;
using vokra_daxel_sample_service::SampleService;
using vokra_daxel_sample_service::SampleServiceOptions;

constexpr std::string_view install_id = "0123456789abcdef0123456789abcdef";

// A result as one line: "Contact Ann <ann@example.com>", "Threads 2 unread 7", "Posted 3",
// "Failed <text>".
std::string line_of(const FeedbackResult& result) {
    if (result.is<FeedbackResult::Contact>()) {
        const auto& contact = result.as<FeedbackResult::Contact>();
        return "Contact " + contact.name.value_or("-") + " <" + contact.email.value_or("-") + ">";
    }
    if (result.is<FeedbackResult::Threads>()) {
        const auto& threads = result.as<FeedbackResult::Threads>();
        std::string line = "Threads " + std::to_string(threads.threads.size()) + " unread";
        for (const std::int64_t id : threads.unread) line += " " + std::to_string(id);
        return line;
    }
    if (result.is<FeedbackResult::Posted>())
        return "Posted " + std::to_string(result.as<FeedbackResult::Posted>().thread);
    return "Failed " + result.as<FeedbackResult::Failed>().text;
}

std::vector<std::string> lines_of(const std::vector<FeedbackResult>& results) {
    std::vector<std::string> lines;
    for (const FeedbackResult& result : results) lines.push_back(line_of(result));
    return lines;
}

FeedbackRequest post(std::string text, std::optional<std::int64_t> thread = std::nullopt) {
    auto draft = std::make_unique<PostDraft>(PostDraft{.thread = thread,
                                                       .about = "com.vokra.basso",
                                                       .text = std::move(text),
                                                       .name = "  Ann ",
                                                       .email = "ann@example.com",
                                                       .context = gui_context({}, {}, {})});
    return FeedbackRequest{FeedbackRequest::Post{std::string(install_id), std::move(draft)}};
}

// The requests in this order (they can't be copied, so no initializer list).
template <class... Requests>
std::vector<FeedbackRequest> in_order(Requests... requests) {
    std::vector<FeedbackRequest> all;
    (all.push_back(std::move(requests)), ...);
    return all;
}

FeedbackRequest refresh() {
    return FeedbackRequest{FeedbackRequest::Refresh{std::string(install_id)}};
}

class FeedbackWorkerTest : public ::testing::Test {
protected:
    FeedbackWorkerTest() {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
    }

    // Runs the worker on the requests, queued before it starts, until it has answered them all.
    std::vector<FeedbackResult> run(std::vector<FeedbackRequest> requests) {
        auto [request_sender, request_receiver] = make_channel<FeedbackRequest>();
        auto [result_sender, result_receiver] = make_channel<FeedbackResult>();
        for (FeedbackRequest& request : requests) request_sender.send(std::move(request));
        { const Sender<FeedbackRequest> done = std::move(request_sender); }
        Repaint repaint;
        repaints = 0;
        repaint.attach([&] { ++repaints; });
        feedback_worker(std::move(result_sender), std::move(request_receiver),
                        address ? *address : service->base(), home, repaint);
        std::vector<FeedbackResult> results;
        while (auto result = result_receiver.try_receive()) results.push_back(std::move(*result));
        EXPECT_EQ(result_receiver.try_receive().error(), NoValue::Disconnected);
        return results;
    }
    std::vector<std::string> lines(std::vector<FeedbackRequest> requests) {
        return lines_of(run(std::move(requests)));
    }

    void start_service(SampleServiceOptions options = {}) {
        service = std::make_unique<SampleService>(std::move(options));
    }
    // The requests the service received for a path ("feedback", "feedback/threads").
    std::size_t requests_for(std::string_view path) const {
        std::size_t count = 0;
        for (const auto& request : service->requests())
            count += request.target == "/" + std::string(path);
        return count;
    }
    // This installation's threads as the service keeps them.
    std::vector<TesterThread> threads_on_service() {
        std::vector<FeedbackResult> results = run(in_order(refresh()));
        return results.back().as<FeedbackResult::Threads>().threads;
    }
    std::optional<feedback::Kept> kept() const {
        return feedback::read_kept(home / "feedback.json");
    }

    TempFolder temp;
    fs::path home = temp / "home";
    std::unique_ptr<SampleService> service;
    std::optional<std::string> address;
    int repaints = 0;
};

TEST_F(FeedbackWorkerTest, TheSavedContactComesFirst) {
    start_service();
    make_file(home / "feedback.json",
              feedback::kept_json(feedback::Kept{feedback::Contact{"Ann", std::nullopt}, {}}));
    EXPECT_EQ(lines({}), std::vector<std::string>{"Contact Ann <->"});
    EXPECT_EQ(repaints, 1);
}

TEST_F(FeedbackWorkerTest, RefreshWithNoThreadKnownAsksTheServiceNothing) {
    start_service();
    EXPECT_EQ(lines(in_order(refresh())),
              (std::vector<std::string>{"Contact - <->", "Threads 0 unread"}));
    EXPECT_EQ(requests_for("feedback/threads"), 0u);
    EXPECT_FALSE(exists_itself(home));
}

TEST_F(FeedbackWorkerTest, PostGivesTheThreadsThenWhereItWent) {
    start_service();
    const std::vector<FeedbackResult> results = run(in_order(post("It hums.")));
    ASSERT_EQ(lines_of(results),
              (std::vector<std::string>{"Contact - <->", "Threads 1 unread", "Posted 1"}));
    EXPECT_EQ(repaints, 2);  // one after the contact, one after the post's two results
    const auto& threads = results[1].as<FeedbackResult::Threads>().threads;
    ASSERT_EQ(threads[0].messages.size(), 1u);
    EXPECT_EQ(threads[0].messages[0].text, "It hums.");
    EXPECT_EQ(threads[0].about, "com.vokra.basso");
    // The contact is remembered trimmed, and the new thread is known from now on.
    const auto saved = kept();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->contact.name, "Ann");
    EXPECT_EQ(saved->contact.email, "ann@example.com");
    EXPECT_EQ(saved->threads, (std::map<std::int64_t, std::int64_t>{{1, 0}}));
    EXPECT_EQ(lines(in_order(post("And it glows.", 1))),
              (std::vector<std::string>{"Contact Ann <ann@example.com>", "Threads 1 unread",
                                        "Posted 1"}));
}

TEST_F(FeedbackWorkerTest, MakerReplyIsNewsUntilSeenWhichIsRecordedWithoutAskingTheService) {
    start_service();
    run(in_order(post("It hums.")));
    ASSERT_TRUE(service->reply(1, "Fixed in 1.2.1."));
    const std::vector<FeedbackResult> refreshed = run(in_order(refresh()));
    EXPECT_EQ(line_of(refreshed.back()), "Threads 1 unread 1");
    const TesterThread thread = refreshed.back().as<FeedbackResult::Threads>().threads.at(0);

    const std::size_t asked = service->requests().size();
    EXPECT_EQ(lines(in_order(FeedbackRequest{FeedbackRequest::Seen{thread}})),
              std::vector<std::string>{"Contact Ann <ann@example.com>"});
    EXPECT_EQ(service->requests().size(), asked);
    EXPECT_EQ(kept()->threads, (std::map<std::int64_t, std::int64_t>{{1, 2}}));
    EXPECT_EQ(line_of(run(in_order(refresh())).back()), "Threads 1 unread");
}

TEST_F(FeedbackWorkerTest, UnreachableServiceSaysSoAndThatTheMessageIsStillThere) {
    address = [] {
        const vokra_daxel_test_service::TestService gone;
        return gone.base();
    }();
    make_file(home / "feedback.json", feedback::kept_json(feedback::Kept{{}, {{4, 0}}}));
    EXPECT_EQ(lines(in_order(post("It hums."), refresh())),
              (std::vector<std::string>{
                  "Contact - <->",
                  "Failed daxel.vokra.com can't be reached: check the internet connection. What "
                  "you wrote is still here.",
                  "Failed daxel.vokra.com can't be reached: check the internet connection. What "
                  "you wrote is still here."}));
    EXPECT_EQ(kept()->threads, (std::map<std::int64_t, std::int64_t>{{4, 0}}));
}

TEST_F(FeedbackWorkerTest, RefusalsShowTheServicesOwnWords) {
    SampleServiceOptions options;
    options.rules.limit = 1;
    start_service(std::move(options));
    EXPECT_EQ(lines(in_order(post("One."), post("Two."))),
              (std::vector<std::string>{"Contact - <->", "Threads 1 unread", "Posted 1",
                                        "Failed You have sent many messages in a short time. "
                                        "Please wait a minute and send this one again."}));
    service->withdraw(std::string(install_id));
    EXPECT_EQ(lines(in_order(refresh())),
              (std::vector<std::string>{
                  "Contact Ann <ann@example.com>",
                  "Failed Feedback from this computer has been switched off by Vokra."}));
}

TEST_F(FeedbackWorkerTest, AnswerThatCantBeReadIsAFailureAndTheWorkerGoesOn) {
    start_service();
    ASSERT_TRUE(service->set_fault("feedback", 502));
    const std::vector<std::string> got = lines(in_order(post("It hums."), refresh()));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[1].starts_with("Failed ")) << got[1];
    EXPECT_EQ(got[2], "Threads 0 unread");
}

TEST_F(FeedbackWorkerTest, OnceEverythingIsRemovedNothingIsWrittenOrSent) {
    start_service();
    run(in_order(post("It hums.")));
    ASSERT_TRUE(service->reply(1, "Thanks."));
    const TesterThread thread = threads_on_service().at(0);
    fs::remove_all(home);  // everything was removed
    const std::size_t asked = service->requests().size();

    std::vector<FeedbackRequest> requests;
    requests.push_back(FeedbackRequest{FeedbackRequest::Removed{}});
    requests.push_back(post("Still there?"));
    requests.push_back(refresh());
    requests.push_back(FeedbackRequest{FeedbackRequest::Seen{thread}});
    requests.push_back(FeedbackRequest{FeedbackRequest::Removed{}});
    EXPECT_EQ(lines(std::move(requests)), std::vector<std::string>{"Contact - <->"});
    EXPECT_EQ(service->requests().size(), asked);
    EXPECT_FALSE(exists_itself(home));
}

TEST(ThreadsWithNewsTest, OnlyAMakerReplyNewerThanTheSeenOneIsNews) {
    TempFolder temp;
    make_file(temp / "feedback.json",
              feedback::kept_json(feedback::Kept{{}, {{1, 5}, {2, 0}, {3, -4}}}));
    const auto store = feedback::FeedbackStore::open(temp.path(), Http("http://127.0.0.1:9/"));
    using vokra_daxel_protocol::feedback::Message;
    const auto thread = [](std::int64_t id, std::vector<Message> messages) {
        return TesterThread{id, "daxel", 0, false, std::move(messages)};
    };
    const auto maker = [](std::int64_t id) { return Message{id, 0, true, "reply"}; };
    const auto user = [](std::int64_t id) { return Message{id, 0, false, "words"}; };
    const std::vector<TesterThread> threads = {
        thread(1, {maker(5)}),           // seen already
        thread(1, {user(9), maker(6)}),  // a newer reply (the same thread listed again)
        thread(2, {user(3)}),            // only the user's own message
        thread(2, {maker(0)}),           // nothing recorded: 0 is not newer than 0
        thread(3, {maker(-3)}),          // -3 is newer than -4
        thread(7, {maker(1)}),           // a thread not recorded at all
        thread(8, {}),
    };
    EXPECT_EQ(threads_with_news(threads, store), (std::set<std::int64_t>{1, 3, 7}));
    EXPECT_EQ(threads_with_news({threads[0]}, store), std::set<std::int64_t>{});
}

}  // namespace
}  // namespace vokra_daxel::gui

// The feedback window's state on the window's side: what it makes of the worker's results, what
// its operations send, and the pure helpers behind the form.

#include "installer/gui/feedback_window.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "installer/core/constants.hpp"
#include "installer/feedback/feedback_context.hpp"
#include "installer/gui/app.hpp"
#include "tools/testkit/temp_folder.hpp"
#include "tools/testkit/without_threads.hpp"
#include "ui/tests/headless.hpp"

namespace vokra_daxel::gui {
namespace {

using vokra_daxel_protocol::feedback::Message;

// A feedback window whose worker ends the test holds.
class FeedbackWindowTest : public ::testing::Test {
protected:
    std::pair<Sender<FeedbackRequest>, Receiver<FeedbackRequest>> requests =
        make_channel<FeedbackRequest>();
    std::pair<Sender<FeedbackResult>, Receiver<FeedbackResult>> results =
        make_channel<FeedbackResult>();
    FeedbackWindow window{std::move(requests.first), std::move(results.second)};
    Sender<FeedbackResult>& worker = results.first;

    void arrive(FeedbackResult result) {
        worker.send(std::move(result));
        take_feedback_results(window);
    }
    std::vector<FeedbackRequest> sent() {
        std::vector<FeedbackRequest> all;
        while (auto request = requests.second.try_receive()) all.push_back(std::move(*request));
        return all;
    }
};

TesterThread thread(std::int64_t id, std::vector<Message> messages = {}) {
    return TesterThread{id, "com.vokra.basso", 1'700'000'000, false, std::move(messages)};
}

FeedbackInputs inputs_with(std::string install_id) {
    FeedbackInputs inputs;
    inputs.install_id = std::move(install_id);
    inputs.installed = {{"com.vokra.basso", "1.2.0"}};
    inputs.formats = {Format::Vst3};
    inputs.last_problem = "the daxel has not read the index yet";
    return inputs;
}

// Where the system starts no thread, the App is not made and says why: the window fails to
// open with that reason instead of ending the program.
TEST(AppStartTest, SystemThatStartsNoThreadFailsTheWindowsStart) {
    const vokra_daxel_testkit::TempFolder home;
    const std::string said = vokra_daxel_testkit::in_a_process_without_threads([&] {
        ::setenv("VOKRA_DAXEL_HOME", home.path().c_str(), 1);
        const vokra_ui::testing::Headless headless;
        const auto made = create_app(headless.context(), "http://127.0.0.1:9/", false, Repaint{});
        return made ? std::string("<made>") : made.error();
    });
    if (said == "<no filter>") GTEST_SKIP() << "the kernel takes no system-call filter";
    EXPECT_EQ(said, "the feedback worker can't start: Resource temporarily unavailable");
}

TEST_F(FeedbackWindowTest, TheSavedContactFillsOnlyFieldsLeftEmpty) {
    window.name = "Typed";
    arrive(FeedbackResult{FeedbackResult::Contact{"Saved", "saved@example.com"}});
    EXPECT_EQ(window.name, "Typed");
    EXPECT_EQ(window.email, "saved@example.com");
    window.email.clear();
    arrive(FeedbackResult{FeedbackResult::Contact{std::nullopt, std::nullopt}});
    EXPECT_EQ(window.email, "");
}

TEST_F(FeedbackWindowTest, ThreadsReplaceTheListAndAShownThreadIsSeenAtOnce) {
    arrive(FeedbackResult{FeedbackResult::Threads{{thread(3), thread(5)}, {3, 5}}});
    EXPECT_EQ(window.threads.size(), 2u);
    EXPECT_EQ(window.unread, (std::set<std::int64_t>{3, 5}));
    EXPECT_TRUE(sent().empty()) << "closed: nothing is marked";

    window.open = true;
    window.mode = FeedbackMode{FeedbackMode::Thread{5}};
    arrive(FeedbackResult{
        FeedbackResult::Threads{{thread(3), thread(5, {Message{9, 0, true, "Fixed."}})}, {3, 5}}});
    EXPECT_EQ(window.unread, std::set<std::int64_t>{3});
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    const auto& seen = std::get<FeedbackRequest::Seen>(requests[0].value);
    EXPECT_EQ(seen.thread.id, 5);
    EXPECT_EQ(seen.thread.messages.size(), 1u);
}

TEST_F(FeedbackWindowTest, PostedNewThreadEmptiesTheFormAndShowsIt) {
    window.text = "It hums.";
    window.reply = "kept";
    submit_feedback(window, std::nullopt, inputs_with("abc"));
    ASSERT_EQ(sent().size(), 1u);
    arrive(FeedbackResult{FeedbackResult::Posted{12}});
    EXPECT_TRUE(window.sending.idle());
    EXPECT_EQ(window.text, "");
    EXPECT_EQ(window.reply, "kept");
    EXPECT_EQ(window.mode.thread(), 12);
    EXPECT_EQ(window.notice, "Sent. Vokra reads every message; a reply shows here.");
}

TEST_F(FeedbackWindowTest, ANewThreadShownByItsPostKeepsItsRepliesUnseen) {
    // The worker sends the threads (the maker answered at once), then where the post went.
    window.open = true;
    window.text = "It hums.";
    submit_feedback(window, std::nullopt, inputs_with("abc"));
    ASSERT_EQ(sent().size(), 1u);
    arrive(FeedbackResult{FeedbackResult::Threads{
        {thread(2), thread(6, {Message{1, 0, false, "It hums."}, Message{2, 0, true, "Fixed."}})},
        {2, 6}}});
    EXPECT_TRUE(sent().empty()) << "the form was shown when the threads came";
    arrive(FeedbackResult{FeedbackResult::Posted{6}});
    EXPECT_EQ(window.mode.thread(), 6);
    EXPECT_EQ(window.unread, (std::set<std::int64_t>{2, 6}));
    EXPECT_TRUE(sent().empty()) << "nothing is marked seen";

    // The next refresh finds it shown: then its reply is seen.
    arrive(FeedbackResult{FeedbackResult::Threads{
        {thread(2), thread(6, {Message{1, 0, false, "It hums."}, Message{2, 0, true, "Fixed."}})},
        {2, 6}}});
    EXPECT_EQ(window.unread, std::set<std::int64_t>{2});
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(std::get<FeedbackRequest::Seen>(requests[0].value).thread.id, 6);
}

TEST_F(FeedbackWindowTest, PostedReplyEmptiesTheReplyAndKeepsTheThreadShown) {
    window.text = "draft";
    window.reply = "Thanks!";
    window.mode = FeedbackMode{FeedbackMode::Thread{4}};
    submit_feedback(window, 4, inputs_with("abc"));
    ASSERT_EQ(sent().size(), 1u);
    arrive(FeedbackResult{FeedbackResult::Posted{4}});
    EXPECT_EQ(window.reply, "");
    EXPECT_EQ(window.text, "draft");
    EXPECT_EQ(window.mode.thread(), 4);
    EXPECT_TRUE(window.notice.has_value());
}

// What is typed while a post goes stays: Posted takes out of the field only what was sent.
TEST_F(FeedbackWindowTest, PostedTakesOnlyWhatWasSentOutOfItsField) {
    const struct {
        const char* sent;
        const char* then;  // the field when Posted comes
        const char* left;
    } cases[] = {
        {"It hums.", "It hums.", ""},
        {"It hums.\n", "It hums.\nAnd glows ", "And glows "},
        {"It hums.", "It hums.  \n\n", ""},
        {"It hums.", "It hums. Also at 48 kHz", "Also at 48 kHz"},
        {"It hums.", "It buzzes.", "It buzzes."},  // rewritten while it went
        {"It hums.", "", ""},
    };
    for (const auto& c : cases) {
        for (const bool reply : {false, true}) {
            std::string& field = reply ? window.reply : window.text;
            std::string& other = reply ? window.text : window.reply;
            field = c.sent;
            other = "untouched";
            window.mode = FeedbackMode{FeedbackMode::Compose{}};
            submit_feedback(window, reply ? std::optional<std::int64_t>(4) : std::nullopt,
                            inputs_with("abc"));
            ASSERT_EQ(sent().size(), 1u);
            field = c.then;
            arrive(FeedbackResult{FeedbackResult::Posted{4}});
            EXPECT_EQ(field, c.left) << c.then << (reply ? " (reply)" : "");
            EXPECT_EQ(other, "untouched");
        }
    }
    // A failure keeps everything, also what was typed meanwhile.
    window.text = "It hums.";
    submit_feedback(window, std::nullopt, inputs_with("abc"));
    window.text = "It hums. More";
    arrive(FeedbackResult{FeedbackResult::Failed{"no"}});
    EXPECT_EQ(window.text, "It hums. More");
}

TEST(WithoutSentTest, OnlyTheTextSentGoes) {
    EXPECT_EQ(without_sent("abc", "abc"), "");
    EXPECT_EQ(without_sent("abc def", "abc"), "def");
    EXPECT_EQ(without_sent("abc\r\n def ", "abc"), "def ");
    EXPECT_EQ(without_sent("abcdef", "abc"), "def");
    EXPECT_EQ(without_sent("xabc", "abc"), "xabc");
    EXPECT_EQ(without_sent("ab", "abc"), "ab");
    EXPECT_EQ(without_sent("", ""), "");
}

TEST_F(FeedbackWindowTest, FailedKeepsWhatTheUserWroteAndEnablesSendingAgain) {
    window.text = "It hums.";
    window.name = "Ann";
    window.sending = Sending{Sending::NewPost{}};
    arrive(FeedbackResult{FeedbackResult::Failed{"no"}});
    EXPECT_TRUE(window.sending.idle());
    EXPECT_EQ(window.error, "no");
    EXPECT_EQ(window.text, "It hums.");
    EXPECT_EQ(window.name, "Ann");
}

TEST_F(FeedbackWindowTest, OpeningClearsTheMessagesShowsTheContextAndRefreshesWhenItCan) {
    window.error = "old";
    window.notice = "older";
    toggle_feedback(window, inputs_with(""));
    EXPECT_TRUE(window.open);
    EXPECT_FALSE(window.error);
    EXPECT_FALSE(window.notice);
    ASSERT_TRUE(window.shown_context);
    EXPECT_EQ(window.shown_context->formats, std::vector<std::string>{"VST3"});
    EXPECT_TRUE(sent().empty()) << "no install id yet: no refresh";

    toggle_feedback(window, inputs_with("abc"));
    EXPECT_FALSE(window.open);
    EXPECT_TRUE(sent().empty());
    toggle_feedback(window, inputs_with("abc"));
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(std::get<FeedbackRequest::Refresh>(requests[0].value).install_id, "abc");
}

TEST_F(FeedbackWindowTest, SubmitChecksTheEmailThenSendsTheTrimmedMessageAsTyped) {
    window.text = "  It hums.\n";
    window.about = "daxel";
    window.name = " Ann ";
    window.email = "not an address";
    submit_feedback(window, std::nullopt, inputs_with("abc"));
    EXPECT_EQ(window.error, "That doesn't read as an email address.");
    EXPECT_TRUE(window.sending.idle());
    EXPECT_TRUE(sent().empty());

    for (const std::string email : {"  ", " ann@example.com "}) {
        window.email = email;
        window.notice = "old";
        submit_feedback(window, std::nullopt, inputs_with("abc"));
        EXPECT_FALSE(window.error) << email;
        EXPECT_FALSE(window.notice);
        EXPECT_TRUE(std::holds_alternative<Sending::NewPost>(window.sending.value));
        auto requests = sent();
        ASSERT_EQ(requests.size(), 1u);
        const auto& post = std::get<FeedbackRequest::Post>(requests[0].value);
        EXPECT_EQ(post.install_id, "abc");
        EXPECT_EQ(post.draft->thread, std::nullopt);
        EXPECT_EQ(post.draft->text, "It hums.");
        EXPECT_EQ(post.draft->about, "daxel");
        EXPECT_EQ(post.draft->name, " Ann ");
        EXPECT_EQ(post.draft->email, email);
        EXPECT_EQ(post.draft->context.last_problem, "the daxel has not read the index yet");
        ASSERT_TRUE(window.shown_context);
        EXPECT_EQ(window.shown_context->installed.size(), 1u);
    }

    window.reply = " Thanks! ";
    submit_feedback(window, 7, inputs_with("abc"));
    EXPECT_TRUE(std::holds_alternative<Sending::Reply>(window.sending.value));
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    const auto& reply = std::get<FeedbackRequest::Post>(requests[0].value);
    EXPECT_EQ(reply.draft->thread, 7);
    EXPECT_EQ(reply.draft->text, "Thanks!");
}

TEST(EmailCheckTest, AnEmptyFieldOrAnAddressOnceTrimmedMayGo) {
    const std::pair<std::string_view, bool> cases[] = {
        {"", true},
        {"  \t", true},  // blanks: the store drops them
        {"ann@example.com", true},
        {" ann@example.com\n", true},
        {"ann@localhost", true},  // no dot needed
        {"änn@exämple.de", true},
        {"ann", false},
        {"ann@", false},
        {"@example.com", false},
        {"ann@@example.com", false},
        {"ann@exa mple.com", false},
        {"ann@exa\u00A0mple.com", false},
    };
    for (const auto& [email, acceptable] : cases)
        EXPECT_EQ(email_acceptable(email), acceptable) << email;
}

TEST_F(FeedbackWindowTest, MarkingAThreadReadSendsItOnlyWhenItWasUnread) {
    window.threads = {thread(1), thread(2)};
    window.unread = {2, 9};
    mark_thread_read(window, 1);
    EXPECT_TRUE(sent().empty());
    mark_thread_read(window, 9);  // unread but no longer listed
    EXPECT_EQ(window.unread, std::set<std::int64_t>{2});
    EXPECT_TRUE(sent().empty());
    mark_thread_read(window, 2);
    EXPECT_TRUE(window.unread.empty());
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(std::get<FeedbackRequest::Seen>(requests[0].value).thread.id, 2);
}

TEST_F(FeedbackWindowTest, TheWorkerHearsOfTheRemovalOnceAndNothingIsPostedAfterIt) {
    tell_feedback_removed(window);
    tell_feedback_removed(window);
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FeedbackRequest::Removed>(requests[0].value));

    window.text = "Still there?";
    submit_feedback(window, std::nullopt, inputs_with("abc"));
    EXPECT_TRUE(window.sending.idle()) << "nothing waits for a worker that answers nothing";
    EXPECT_TRUE(sent().empty());
}

TEST_F(FeedbackWindowTest, SendingToAWorkerThatIsGoneIsIgnored) {
    { Receiver<FeedbackRequest> gone = std::move(requests.second); }
    window.text = "It hums.";
    submit_feedback(window, std::nullopt, inputs_with("abc"));
    toggle_feedback(window, inputs_with("abc"));
    EXPECT_TRUE(window.open);
}

Card card(std::string id, std::string name) {
    Card made;
    made.id = std::move(id);
    made.name = std::move(name);
    return made;
}

TEST(AboutProductsTest, ProductsAreSortedByTheirLowerCasedNameKeepingTheCardsOrderOnTies) {
    View view;
    view.cards = {card("b", "basso"),  card("A1", "Alpha"), card("e", "Émile"),
                  card("a2", "alpha"), card("z", "Zeta"),   card("e2", "éclair")};
    view.install_id = "id";
    view.installed = {{"b", "1.0"}};
    view.formats = {Format::Clap};
    const FeedbackInputs inputs = about_products(view, "it broke");
    EXPECT_EQ(inputs.products, (std::vector<std::pair<std::string, std::string>>{{"A1", "Alpha"},
                                                                                 {"a2", "alpha"},
                                                                                 {"b", "basso"},
                                                                                 {"z", "Zeta"},
                                                                                 {"e2", "éclair"},
                                                                                 {"e", "Émile"}}));
    EXPECT_EQ(inputs.install_id, "id");
    EXPECT_EQ(inputs.installed, view.installed);
    EXPECT_EQ(inputs.formats, view.formats);
    EXPECT_EQ(inputs.last_problem, "it broke");
    EXPECT_EQ(about_products(View{}, std::nullopt).last_problem, std::nullopt);
}

TEST(AboutLabelTest, EverySubjectHasItsName) {
    const std::vector<std::pair<std::string, std::string>> products = {
        {"com.vokra.basso", "Basso"}, {"com.vokra.vokra-tape-eq", "Tape EQ"}};
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "In general"},
        {"daxel", "Vokra Daxel"},
        {"com.vokra.basso", "Vokra Basso"},
        {"com.vokra.vokra-tape-eq", "Vokra Tape EQ"},
        {"com.vokra.vokra-old-fx", "Old FX"},  // no longer a card: no maker word
    };
    for (const auto& [about, label] : cases) EXPECT_EQ(about_label(products, about), label);
}

TEST(GuiContextTest, TheSameRecordAsTheCommandLinesForTheSameData) {
    State state;
    state.installed["com.vokra.basso"] = Installed{"1.2.0", false, {}};
    state.installed["com.vokra.basso-sounds"] = Installed{"1.0.0", true, {}};
    const std::vector<std::pair<std::string, std::string>> installed = {
        {"com.vokra.basso", "1.2.0"}, {"com.vokra.basso-sounds", "1.0.0"}};
    for (const std::vector<Format>& formats :
         {std::vector<Format>{}, std::vector<Format>{Format::Clap, Format::Vst3}}) {
        for (const std::optional<std::string>& problem :
             {std::optional<std::string>{}, std::optional<std::string>{"it broke"}}) {
            const Context ours = gui_context(installed, formats, problem);
            const Context theirs = feedback::context_of(state, formats, problem);
            EXPECT_EQ(vokra_daxel_base::pretty_json(ours), vokra_daxel_base::pretty_json(theirs));
        }
    }
    const Context context = gui_context({}, {Format::Vst3}, std::nullopt);
    EXPECT_EQ(context.daxel_version, program_version);
    EXPECT_EQ(context.platform, "macos-universal");
    EXPECT_EQ(context.os, "macos");
    EXPECT_EQ(context.formats, std::vector<std::string>{"VST3"});
    EXPECT_TRUE(context.installed.empty());
}

}  // namespace
}  // namespace vokra_daxel::gui

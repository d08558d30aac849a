// The feedback window of the running program, as a person uses it: `vokra-daxel` without a
// command on an Xvfb server of the test's own, the `sample-service` program answering every new
// message at once, every folder in a temporary folder. The window is driven with xdotool and
// checked by its frame log (VOKRA_DAXEL_FRAME_LOG=texts), its pixels and "feedback.json".
// Screenshots are kept in window-shots/ of the build folder.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "installer/feedback/feedback_file.hpp"
#include "installer/gui/tests/frame_log.hpp"
#include "installer/gui/tests/window_program.hpp"
#include "installer/gui/tests/xvfb.hpp"
#include "installer/testing/temp_folder.hpp"
#include "tools/testkit/child_process.hpp"

namespace vokra_daxel::gui::testing {
namespace {

using namespace std::chrono_literals;
namespace kit = vokra_daxel_testkit;
using vokra_daxel::testing::TempFolder;

const std::string program = VOKRA_DAXEL_PROGRAM;
const std::string sample_service = VOKRA_DAXEL_SAMPLE_SERVICE;

const std::string auto_reply = "Thanks, we hear it too. Fixed in 1.2.1.";
const std::string compose_title = "Tell us what works, what doesn't, and what you'd like";
// Every thread and message of the service is dated 14 Nov 2023.
const std::string service_clock = "1700000000";

// The dark palette's colours as the frame log writes them and as the screen shows them.
const std::string accent = "#4CC9D8FF";
const std::string text_weak = "#A9B0BCFF";
const std::string text_colour = "#F4F5F7FF";
const std::string success = "#43C59EFF";
const Rgb surface_raised{0x1E, 0x22, 0x2A};
const Rgb background{0x10, 0x12, 0x16};
const Rgb accent_rgb{0x4C, 0xC9, 0xD8};

std::string shot_path(const std::string& name) { return screenshot_path("feedback-", name); }

class FeedbackProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = Xvfb::missing()) GTEST_SKIP() << *why;
        x.emplace(1280, 800);
        environment = program_environment(x->environment(), temp.path());

        service.emplace(sample_service, std::vector<std::string>{"--auto-reply", auto_reply,
                                                                 "--clock", service_clock});
        base = service->read_line().value_or("");
        ASSERT_TRUE(base.starts_with("http://127.0.0.1:")) << base;
        environment["VOKRA_DAXEL_SERVICE"] = base;
        // The plugin formats are chosen, so the window opens on the main list.
        EXPECT_EQ(command({"formats", "both"}), "formats: CLAP and VST3\n");
    }

    // Runs a command of the program with the test's folders and service; its output.
    std::string command(const std::vector<std::string>& words) {
        kit::ChildOptions options;
        options.environment = environment;
        options.environment.erase("DISPLAY");
        const kit::ChildRun run = kit::run_child(program, words, options);
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }

    // Starts the window and waits until the first check is done and it rests.
    void start() {
        kit::EnvironmentMap with_log = environment;
        with_log["VOKRA_DAXEL_FRAME_LOG"] = "texts";
        window_program.emplace(program, std::vector<std::string>{}, with_log);
        acted.reset();
        x->before_input = [this] {
            if (window_program) acted = window_program->lines().size();
        };
        window = x->find_window("^Vokra Daxel$");
        ASSERT_TRUE(window.has_value()) << window_program->error_output();
        ASSERT_TRUE(window_program->wait_for_line("frame 1 ").has_value());
        ASSERT_TRUE(window_program->wait_for_rest())
            << "the first check never ended; the window logged:\n"
            << window_program->transcript();
    }

    // The texts of a frame that drew the text, failing the test when none did.
    std::vector<LoggedText> seen(const std::string& text) {
        auto texts = wait_for_frame(*window_program, [&](const std::vector<LoggedText>& drawn) {
            return find_text(drawn, text) != nullptr;
        });
        if (!texts) {
            ADD_FAILURE() << "never drawn: " << text << "\n"
                          << listing(last_frame_texts(window_program->lines()));
            return {};
        }
        return *texts;
    }
    // The texts of the window once it has taken in the last input and rests with nothing due.
    std::vector<LoggedText> at_rest() {
        const auto rest = acted ? window_program->wait_for_rest_after_input(*acted)
                                : window_program->wait_for_rest();
        EXPECT_TRUE(rest) << "the window never came to rest; it logged:\n"
                          << window_program->transcript();
        return last_frame_texts(window_program->lines());
    }
    void click(const LoggedText& text) { x->click(*window, text.centre_x(), text.centre_y()); }
    // The status bar's feedback button: the lowest text that starts with "Feedback".
    std::optional<LoggedText> feedback_button(const std::vector<LoggedText>& texts) {
        std::optional<LoggedText> button;
        for (const LoggedText& text : texts)
            if (text.text.starts_with("Feedback") && (!button || text.y > button->y)) button = text;
        return button;
    }
    // Waits until "feedback.json" records these seen replies.
    std::optional<std::map<std::int64_t, std::int64_t>> recorded(
        const std::map<std::int64_t, std::int64_t>& wanted) {
        std::optional<std::map<std::int64_t, std::int64_t>> threads;
        const auto deadline = std::chrono::steady_clock::now() + WindowProgram::patience;
        for (;;) {
            if (const auto kept = feedback::read_kept(temp / "home" / "feedback.json"))
                threads = kept->threads;
            if (threads == wanted || std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(100ms);
        }
        return threads;
    }

    TempFolder temp;
    std::optional<Xvfb> x;
    kit::EnvironmentMap environment;
    std::optional<kit::BackgroundChild> service;
    std::string base;
    std::optional<WindowProgram> window_program;
    std::optional<WindowId> window;
    // Where the window's log stood when the last input was sent.
    std::optional<std::size_t> acted;
};

TEST_F(FeedbackProgramTest, AMessageSentFromTheWindowOpensItsThreadWithTheReplySeen) {
    start();
    ASSERT_TRUE(window);
    const auto button = feedback_button(at_rest());
    ASSERT_TRUE(button) << listing(at_rest());
    EXPECT_EQ(button->text, "Feedback");
    click(*button);
    std::vector<LoggedText> texts = seen(compose_title);
    x->screenshot(shot_path("compose"));

    const LoggedText* hint = find_text(texts, "Write here…");
    ASSERT_TRUE(hint) << listing(texts);
    click(*hint);
    const std::string message = "The filter hums when the resonance is up.";
    x->type(*window, message);
    texts = seen(message);
    const LoggedText* send = find_text(texts, "Send");
    ASSERT_TRUE(send);
    click(*send);

    // The new thread shows with the maker's reply, which is seen at once.
    texts = seen(auto_reply);
    x->screenshot(shot_path("thread"));
    const LoggedText* you = find_text(texts, "YOU · 14 NOV 2023");
    const LoggedText* vokra = find_text(texts, "VOKRA · 14 NOV 2023");
    const LoggedText* reply = find_text(texts, auto_reply);
    ASSERT_TRUE(you && vokra && reply) << listing(texts);
    EXPECT_EQ(you->colour, text_weak);
    EXPECT_EQ(vokra->colour, accent);
    EXPECT_EQ(reply->colour, text_colour);
    EXPECT_LT(you->y, vokra->y);
    const LoggedText* sent =
        find_text(texts, "Sent. Vokra reads every message; a reply shows here.");
    ASSERT_TRUE(sent) << listing(texts);
    EXPECT_EQ(sent->colour, success);
    EXPECT_TRUE(find_text(texts, "In general")) << "the thread's title";
    EXPECT_FALSE(find_text(texts, "NEW REPLY"));
    EXPECT_EQ(feedback_button(texts)->text, "Feedback");
    EXPECT_EQ(recorded({{1, 2}}), (std::map<std::int64_t, std::int64_t>{{1, 2}}));

    // What the screen shows: the maker's bubble raised from the window, its name in the accent.
    const Geometry where = x->geometry(*window);
    const Screenshot shot = x->screenshot(shot_path("thread-pixels"));
    const Geometry bubble{where.x + vokra->x - 4, where.y + vokra->y - 4, 200, 30};
    EXPECT_GT(shot.count(bubble, surface_raised), 200);
    const Geometry name{where.x + vokra->x, where.y + vokra->y, vokra->width, vokra->height};
    EXPECT_GT(shot.count(name, accent_rgb, 40), 20);
    // The thread list holds its one thread without a scroll bar (whose track is the deepest
    // ground) along the right of the 210-point column.
    const LoggedText* entry = find_text(texts, "In general");
    ASSERT_TRUE(entry);
    const Geometry column_end{where.x + entry->x + 190, where.y + entry->y, 20, 50};
    EXPECT_EQ(shot.count(column_end, background, 2), 0);

    // Closed and opened again: the thread shows as seen.
    click(*feedback_button(texts));
    texts = at_rest();
    EXPECT_FALSE(find_text(texts, auto_reply)) << "closed";
    click(*feedback_button(texts));
    texts = seen(auto_reply);
    x->screenshot(shot_path("reopened"));
    EXPECT_FALSE(find_text(texts, "NEW REPLY"));
    const LoggedText* date = find_text(texts, "14 NOV 2023");
    ASSERT_TRUE(date) << listing(texts);
    EXPECT_EQ(date->colour, text_weak);
    EXPECT_EQ(feedback_button(texts)->text, "Feedback");
    EXPECT_EQ(recorded({{1, 2}}), (std::map<std::int64_t, std::int64_t>{{1, 2}}));
}

TEST_F(FeedbackProgramTest, AReplyNotSeenYetShowsOnTheButtonUntilItsThreadIsOpened) {
    // Written from the command line, answered at once and once more by the maker.
    EXPECT_EQ(command({"feedback", "send", "--about", "com.vokra.basso", "It crackles at 96 kHz."}),
              "sent, in thread #1: Vokra's reply shows with `vokra-daxel feedback`\n");
    kit::ChildOptions options;
    options.environment = kit::this_environment();
    const kit::ChildRun replied = kit::run_child(
        "/usr/bin/curl",
        {"--silent", "--show-error", "--fail", "--noproxy", "*", "-X", "POST", base + "maker/reply",
         "-d", R"({"thread": 1, "text": "Try the 1.2.2 build."})"},
        options);
    ASSERT_EQ(replied.status, 0) << replied.err;

    start();
    ASSERT_TRUE(window);
    std::vector<LoggedText> texts = at_rest();
    const auto button = feedback_button(texts);
    ASSERT_TRUE(button) << listing(texts);
    EXPECT_EQ(button->text, "Feedback · a new reply");
    EXPECT_EQ(button->colour, accent);
    x->screenshot(shot_path("news"));

    click(*button);
    texts = seen("NEW REPLY");
    const LoggedText* news = find_text(texts, "NEW REPLY");
    ASSERT_TRUE(news) << listing(texts);
    EXPECT_EQ(news->colour, accent);
    const LoggedText* entry = find_text(texts, "It crackles at 96 kHz.");
    ASSERT_TRUE(entry) << listing(texts);
    EXPECT_LT(entry->y, news->y);
    const Geometry where = x->geometry(*window);
    const Screenshot shot = x->screenshot(shot_path("news-listed"));
    const Geometry mark{where.x + news->x, where.y + news->y, news->width, news->height};
    EXPECT_GT(shot.count(mark, accent_rgb, 40), 20);
    EXPECT_EQ(recorded({{1, 0}}), (std::map<std::int64_t, std::int64_t>{{1, 0}}));

    click(*entry);
    texts = seen("Try the 1.2.2 build.");
    x->screenshot(shot_path("news-read"));
    EXPECT_TRUE(find_text(texts, auto_reply));
    EXPECT_TRUE(find_text(texts, "Vokra Basso")) << "the thread's title";
    EXPECT_FALSE(find_text(texts, "NEW REPLY"));
    EXPECT_EQ(recorded({{1, 3}}), (std::map<std::int64_t, std::int64_t>{{1, 3}}));
    texts = at_rest();
    EXPECT_EQ(feedback_button(texts)->text, "Feedback");
}

}  // namespace
}  // namespace vokra_daxel::gui::testing

// The feedback window of the running program, as a person uses it: `vokra-daxel` without a
// command on an Xvfb server of the test's own, the `sample-service` program answering every new
// message at once, every folder in a temporary folder. The window is driven with xdotool and
// checked by its frame log (VOKRA_DAXEL_FRAME_LOG=texts), its pixels and "feedback.json".
// A post held in flight is played by a loopback service in the test that answers only when the
// test lets it. Screenshots are kept in window-shots/ of the build folder.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "installer/feedback/feedback_file.hpp"
#include "installer/gui/tests/frame_log.hpp"
#include "installer/gui/tests/window_program.hpp"
#include "installer/gui/tests/xvfb.hpp"
#include "tools/test-service/test_service.hpp"
#include "tools/testkit/catalogue.hpp"
#include "tools/testkit/child_process.hpp"
#include "tools/testkit/sample_catalogue.hpp"
#include "tools/testkit/temp_folder.hpp"
#include "tools/testkit/wait.hpp"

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

// A window of the frame log with the texts it drew: its place and size, and the part that shows
// its content (a text outside it is cut or hidden).
struct LoggedWindow {
    std::string name;
    Geometry rect;
    Geometry shows;
    std::vector<LoggedText> texts;

    bool child() const { return name.find('/') != std::string::npos; }
};

// The windows of the last frame of the log, in drawing order.
std::vector<LoggedWindow> last_frame_windows(const std::vector<OutputLine>& lines) {
    std::size_t start = lines.size();
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i].text.starts_with("frame ")) {
            start = i;
            break;
        }
    }
    std::vector<LoggedWindow> windows;
    for (std::size_t i = start + 1; i < lines.size(); ++i) {
        std::istringstream line(lines[i].text);
        std::string word;
        line >> word;
        if (word == "window") {
            LoggedWindow window;
            line >> window.rect.x >> window.rect.y >> window.rect.width >> window.rect.height >>
                window.shows.x >> window.shows.y >> window.shows.width >> window.shows.height;
            line.get();
            std::getline(line, window.name);
            windows.push_back(window);
        } else if (word == "text" && !windows.empty()) {
            LoggedText text;
            line >> text.x >> text.y >> text.width >> text.height >> text.colour;
            line.get();
            std::getline(line, text.text);
            windows.back().texts.push_back(text);
        }
    }
    return windows;
}

// The feedback window's texts that show, each cut to the part of its window that shows it.
std::vector<LoggedText> shown_texts(const std::vector<LoggedWindow>& windows) {
    std::vector<LoggedText> shown;
    for (const LoggedWindow& window : windows) {
        if (!window.name.starts_with("Feedback")) continue;
        const Geometry area = window.child() ? window.shows : window.rect;
        for (LoggedText text : window.texts) {
            const int left = std::max(text.x, area.x);
            const int top = std::max(text.y, area.y);
            const int right = std::min(text.x + text.width, area.x + area.width);
            const int bottom = std::min(text.y + text.height, area.y + area.height);
            if (right - left < 1 || bottom - top < 1) continue;
            text.x = left;
            text.y = top;
            text.width = right - left;
            text.height = bottom - top;
            shown.push_back(text);
        }
    }
    return shown;
}

// A service whose feedback posts wait until the test lets each one go; it answers as the service
// does for thread 1 and serves the sample catalogue.
class HeldPosts {
public:
    explicit HeldPosts(const std::filesystem::path& catalogue) {
        service.serve_folder(catalogue);
        service.handle("feedback", [this](const auto&) {
            std::unique_lock lock(mutex_);
            ++waiting_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return let_go_ > 0 || closing_; });
            if (let_go_ > 0) --let_go_;
            --waiting_;
            return vokra_daxel_test_service::Answer::json(200, R"({"thread": 1, "message": 1})");
        });
        service.handle("feedback/threads", [](const auto&) {
            return vokra_daxel_test_service::Answer::json(
                200, R"({"threads": [{"id": 1, "about": "", "created": 1700000000, "read": false, )"
                     R"("messages": [{"id": 1, "at": 1700000000, "from_vokra": false, )"
                     R"("text": "It hums."}]}]})");
        });
    }
    ~HeldPosts() {
        std::lock_guard lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    // Waits until a post is held; false after a minute without one.
    bool held() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return waiting_ > 0; });
    }
    void let_one_go() {
        std::lock_guard lock(mutex_);
        ++let_go_;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    int let_go_ = 0;
    bool closing_ = false;

public:
    // Last, so that it stops answering before what its answers use goes.
    vokra_daxel_test_service::TestService service;
};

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

    // The main window at the top left corner of the screen at this size, at rest.
    void place(int width, int height) {
        x->tool("xdotool", {"windowmove", "--sync", *window, "0", "0"});
        x->resize(*window, width, height);
        ASSERT_TRUE(wait_for_frame(*window_program, [&](const std::vector<LoggedText>&) {
            const auto windows = last_frame_windows(window_program->lines());
            for (const LoggedWindow& w : windows)
                if (w.name == "status") return w.rect.width == width;
            return false;
        }));
        ASSERT_TRUE(window_program->wait_for_rest().has_value());
        // A move or a resize to the size it has draws nothing: no input is owed a frame now.
        acted.reset();
    }
    // The feedback window of the last frame, failing the test when there is none.
    LoggedWindow feedback_window() {
        for (const LoggedWindow& w : last_frame_windows(window_program->lines()))
            if (w.name == "Feedback") return w;
        ADD_FAILURE() << "no feedback window\n"
                      << listing(last_frame_texts(window_program->lines()));
        return {};
    }
    // The feedback window lies inside the main window above the status bar and its texts lie
    // inside it, none over another.
    void expect_inside_and_apart(int width, int height, const std::string& when) {
        const auto windows = last_frame_windows(window_program->lines());
        const LoggedWindow shown = feedback_window();
        const Geometry r = shown.rect;
        EXPECT_GE(r.x, 0) << when;
        EXPECT_GE(r.y, 0) << when;
        EXPECT_LE(r.x + r.width, width) << when;
        EXPECT_LE(r.y + r.height, height) << when;
        for (const LoggedWindow& w : windows) {
            if (w.name != "status") continue;
            EXPECT_LE(r.y + r.height, w.rect.y) << "above the status bar " << when;
        }
        const auto button = feedback_button(last_frame_texts(window_program->lines()));
        ASSERT_TRUE(button) << when;
        EXPECT_GT(button->y, r.y + r.height) << "the status bar's button stays free " << when;
        const std::vector<LoggedText> texts = shown_texts(windows);
        EXPECT_GT(texts.size(), 5u) << when;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const LoggedText& a = texts[i];
            EXPECT_TRUE(a.x >= r.x && a.y >= r.y && a.x + a.width <= r.x + r.width &&
                        a.y + a.height <= r.y + r.height)
                << a.text << " " << when;
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                const LoggedText& b = texts[j];
                const int across = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
                const int down = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
                EXPECT_FALSE(across > 1 && down > 1)
                    << "[" << a.text << "] and [" << b.text << "] overlap " << when;
            }
        }
    }
    // Clicks the close button at the right end of the feedback window's title bar (the height
    // of its title's line plus the toolkit's frame padding of 3 above and below, the button
    // as wide as that line and 4 from the edge).
    void click_close() {
        const LoggedWindow shown = feedback_window();
        ASSERT_FALSE(shown.texts.empty());
        const LoggedText& title = shown.texts.front();
        ASSERT_EQ(title.text, "Feedback");
        x->click(*window, shown.rect.x + shown.rect.width - 4 - title.height / 2,
                 shown.rect.y + (title.height + 6) / 2);
    }

    // Starts the window and waits until the first check is done and it rests.
    void start() {
        kit::EnvironmentMap with_log = environment;
        with_log["VOKRA_DAXEL_FRAME_LOG"] = "texts";
        window = open_window(*x, window_program, acted, program, {}, with_log);
        ASSERT_TRUE(window);
        ASSERT_TRUE(window_program->wait_for_rest())
            << "the first check never ended; the window logged:\n"
            << window_program->transcript();
    }

    // The texts of a frame that drew the text, failing the test when none did.
    std::vector<LoggedText> seen(const std::string& text) {
        return wait_for_text(*window_program, text);
    }
    // The texts of the window once it has taken in the last input and rests with nothing due.
    std::vector<LoggedText> at_rest() { return texts_at_rest(*window_program, acted); }
    void click(const LoggedText& text) { x->click(*window, text.centre_x(), text.centre_y()); }
    // The status bar's feedback button: the lowest text that starts with "Feedback".
    std::optional<LoggedText> feedback_button(const std::vector<LoggedText>& texts) {
        std::optional<LoggedText> button;
        for (const LoggedText& text : texts)
            if (text.text.starts_with("Feedback") && (!button || text.y > button->y)) button = text;
        return button;
    }
    // Asks the sample service, as the maker, to take a step (a reply, a fault).
    void maker(const std::string& path, const std::string& body) {
        const kit::ChildRun run = ask_service({"-X", "POST", base + path, "-d", body});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // Thread 1, written from the command line: "It crackles at 96 kHz.", the maker's answer at
    // once, then the maker's replies "Still on it, step 1." to "step {steps}.".
    void long_thread(int steps) {
        EXPECT_EQ(command({"feedback", "send", "It crackles at 96 kHz."}),
                  "sent, in thread #1: Vokra's reply shows with `vokra-daxel feedback`\n");
        for (int i = 1; i <= steps; ++i)
            maker("maker/reply",
                  R"({"thread": 1, "text": "Still on it, step )" + std::to_string(i) + R"(."})");
    }
    // Starts the window at its least size and opens the feedback window on thread 1 (its
    // first message "It crackles at 96 kHz."); the texts of a frame that shows the thread, none
    // when that failed.
    std::vector<LoggedText> thread_in_least_window() {
        start();
        if (!window) return {};
        place(560, 480);
        click(*feedback_button(at_rest()));
        const std::vector<LoggedText> texts = seen("It crackles at 96 kHz.");
        const LoggedText* entry = find_text(texts, "It crackles at 96 kHz.");
        if (entry == nullptr) return {};
        click(*entry);
        return seen("Add to this…");
    }
    // Asks the sample service, as the maker, for its log: the bodies of the feedback posts it
    // received, in order, read as JSON.
    std::vector<nlohmann::json> posts_received() {
        const kit::ChildRun run = ask_service({base + "maker/log"});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<nlohmann::json> posts;
        const nlohmann::json log = nlohmann::json::parse(run.out, nullptr, false);
        if (!log.is_array()) {
            ADD_FAILURE() << "the service's log: " << run.out;
            return posts;
        }
        for (const nlohmann::json& entry : log)
            if (entry.value("method", "") == "POST" && entry.value("target", "") == "/feedback")
                posts.push_back(nlohmann::json::parse(entry.value("body", ""), nullptr, false));
        return posts;
    }
    // curl with these words against the sample service.
    kit::ChildRun ask_service(const std::vector<std::string>& words) {
        kit::ChildOptions options;
        options.environment = kit::this_environment();
        std::vector<std::string> arguments = {"--silent", "--show-error", "--fail", "--noproxy",
                                              "*"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        return kit::run_child("/usr/bin/curl", arguments, options);
    }
    // Drags with the left button from a point of the main window by a distance, in a few
    // steps, each taken in by the window before the next.
    void drag(int from_x, int from_y, int by_x, int by_y) {
        x->move_mouse(*window, from_x, from_y);
        at_rest();
        acted = window_program->lines().size();
        ASSERT_EQ(x->tool("xdotool", {"mousedown", "1"}).status, 0);
        at_rest();
        for (int step = 1; step <= 4; ++step) {
            x->move_mouse(*window, from_x + by_x * step / 4, from_y + by_y * step / 4);
            at_rest();
        }
        acted = window_program->lines().size();
        ASSERT_EQ(x->tool("xdotool", {"mouseup", "1"}).status, 0);
        at_rest();
    }
    // Whether the last frame shows the text whole inside the feedback window and the area of
    // it that holds the text.
    bool shown_whole(const std::string& text) {
        for (const LoggedWindow& w : last_frame_windows(window_program->lines())) {
            if (!w.name.starts_with("Feedback")) continue;
            const Geometry a = w.child() ? w.shows : w.rect;
            for (const LoggedText& t : w.texts)
                if (t.text == text && t.x >= a.x && t.y >= a.y && t.x + t.width <= a.x + a.width &&
                    t.y + t.height <= a.y + a.height)
                    return true;
        }
        return false;
    }
    // Waits until "feedback.json" records these seen replies.
    std::optional<std::map<std::int64_t, std::int64_t>> recorded(
        const std::map<std::int64_t, std::int64_t>& wanted) {
        std::optional<std::map<std::int64_t, std::int64_t>> threads;
        const auto waited = kit::wait_until(
            [&] {
                if (const auto kept = feedback::read_kept(temp / "home" / "feedback.json"))
                    threads = kept->threads;
                return threads == wanted;
            },
            window_program ? &*window_program : nullptr);
        if (!waited)
            ADD_FAILURE() << "feedback.json does not record the seen replies: " << waited.why;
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

TEST_F(FeedbackProgramTest, AMessageSentFromTheWindowOpensItsThreadWhoseReplyIsSeenOnRefresh) {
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

    // The new thread shows with the maker's reply, still new: opening the thread by sending
    // does not count as reading the reply.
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
    EXPECT_TRUE(find_text(texts, "NEW REPLY")) << listing(texts);
    EXPECT_EQ(feedback_button(texts)->text, "Feedback · a new reply");
    EXPECT_EQ(recorded({{1, 0}}), (std::map<std::int64_t, std::int64_t>{{1, 0}}));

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
    // Opening fetches the threads again, and the thread shown then has its reply seen.
    const auto refreshed = wait_for_frame(*window_program, [](const auto& drawn) {
        return find_text(drawn, auto_reply) && !find_text(drawn, "NEW REPLY");
    });
    ASSERT_TRUE(refreshed) << listing(last_frame_texts(window_program->lines()));
    texts = at_rest();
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

// At the smallest size of the main window and at the usual one, on the form and on a thread: the
// feedback window lies inside the main window above its status bar, its texts inside it and none
// over another, and its close button closes it.
TEST_F(FeedbackProgramTest, TheWindowFitsInsideTheMainWindowAtTheSmallestAndTheUsualSize) {
    EXPECT_EQ(command({"feedback", "send", "--about", "com.vokra.basso", "It crackles at 96 kHz."}),
              "sent, in thread #1: Vokra's reply shows with `vokra-daxel feedback`\n");
    start();
    ASSERT_TRUE(window);
    for (const auto& [width, height] : {std::pair{560, 480}, std::pair{1040, 640}}) {
        const std::string at = std::to_string(width) + "x" + std::to_string(height);
        place(width, height);
        const auto button = feedback_button(at_rest());
        ASSERT_TRUE(button);
        click(*button);
        std::vector<LoggedText> texts = seen("New feedback");
        click(*find_text(texts, "New feedback"));  // the form (the thread was shown last time)
        seen("Write here…");
        texts = at_rest();
        x->screenshot(shot_path("form-" + at));
        expect_inside_and_apart(width, height, "the form at " + at);
        // As it opens: 720 x 470 where that fits, else as large as the room above the status bar.
        const Geometry opened = feedback_window().rect;
        EXPECT_EQ(opened.width, std::min(720, width - 16)) << at;
        if (height == 640) {
            EXPECT_EQ(opened.height, 470) << at;
        }

        const LoggedText* entry = find_text(texts, "It crackles at 96 kHz.");
        ASSERT_TRUE(entry) << listing(texts);
        click(*entry);
        seen(auto_reply);
        at_rest();
        x->screenshot(shot_path("thread-" + at));
        expect_inside_and_apart(width, height, "a thread at " + at);

        click_close();
        ASSERT_TRUE(wait_for_frame(*window_program,
                                   [](const std::vector<LoggedText>& drawn) {
                                       return find_text(drawn, auto_reply) == nullptr;
                                   }))
            << "the close button closes the window at " << at;
        ASSERT_TRUE(window_program->wait_for_rest().has_value());
    }
}

// A failure text of two lines shows whole at the smallest size: under a thread of six messages
// and under the form with "Sent with it" open.
TEST_F(FeedbackProgramTest, ATwoLineFailureShowsWholeAtTheSmallestSize) {
    long_thread(4);
    std::vector<LoggedText> texts = thread_in_least_window();
    ASSERT_TRUE(window);
    ASSERT_FALSE(texts.empty());
    maker("maker/fault", R"({"path": "feedback", "status": 500})");

    const std::string danger = "#FF707AFF";
    // The failure's lines, each shown whole, joined.
    const auto failure = [&] {
        std::string all;
        for (const LoggedWindow& w : last_frame_windows(window_program->lines())) {
            if (!w.name.starts_with("Feedback")) continue;
            for (const LoggedText& t : w.texts) {
                if (t.colour != danger) continue;
                const Geometry a = w.child() ? w.shows : w.rect;
                EXPECT_TRUE(t.x >= a.x && t.y >= a.y && t.x + t.width <= a.x + a.width &&
                            t.y + t.height <= a.y + a.height)
                    << "cut: " << t.text;
                all += (all.empty() ? "" : " ") + t.text;
            }
        }
        return all;
    };
    const auto expect_whole = [&](const char* where) {
        const auto shown = wait_for_frame(*window_program, [&](const auto& drawn) {
            for (const LoggedText& t : drawn)
                if (t.colour == danger && t.text.ends_with("Server Error")) return true;
            return false;
        });
        ASSERT_TRUE(shown) << where << "\n" << listing(last_frame_texts(window_program->lines()));
        ASSERT_TRUE(window_program->wait_for_rest().has_value());
        const std::string text = failure();
        EXPECT_TRUE(text.starts_with("the daxel's service answered wrongly: " + base + "feedback"))
            << text;
        EXPECT_TRUE(text.ends_with("500 Internal Server Error")) << text;
        expect_inside_and_apart(560, 480, where);
    };

    click(*find_text(texts, "Add to this…"));
    x->type(*window, "Thanks");
    texts = seen("Thanks");
    click(*find_text(texts, "Send"));
    expect_whole("under the thread");
    x->screenshot(shot_path("thread"));

    click(*find_text(at_rest(), "New feedback"));
    texts = seen("Write here…");
    click(*find_text(texts, "Sent with it"));
    // Opening "Sent with it" moves the field: it is found in a frame drawn after the click.
    texts = at_rest();
    const LoggedText* field = find_text(texts, "Write here…");
    ASSERT_TRUE(field) << listing(texts);
    click(*field);
    at_rest();
    x->type(*window, "It hums.");
    texts = seen("It hums.");
    ASSERT_TRUE(find_text(texts, "It hums.")) << listing(texts);
    // The form is taller than the window here: its wheel brings Send into sight.
    const LoggedText typed = *find_text(texts, "It hums.");
    for (int i = 0; i < 20 && !find_text(texts, "Send"); ++i) {
        x->click(*window, typed.x, typed.y, 5);
        ASSERT_TRUE(window_program->wait_for_rest().has_value());
        texts = last_frame_texts(window_program->lines());
    }
    ASSERT_TRUE(find_text(texts, "Send")) << listing(texts);
    click(*find_text(texts, "Send"));
    expect_whole("under the form");
    x->screenshot(shot_path("form"));
}

// Typing on while a message or a reply goes: what was typed meanwhile stays, only what was sent
// leaves its field.
TEST_F(FeedbackProgramTest, TypingWhileAPostGoesLosesNothing) {
    const auto written = kit::write_files(
        kit::catalogue_files(kit::build_catalogue(kit::sample_catalogue())), temp / "catalogue");
    ASSERT_TRUE(written) << written.error();
    HeldPosts held(temp / "catalogue");
    environment["VOKRA_DAXEL_SERVICE"] = held.service.base();
    start();
    ASSERT_TRUE(window);
    place(1040, 640);
    click(*feedback_button(at_rest()));
    std::vector<LoggedText> texts = seen(compose_title);

    click(*find_text(texts, "Write here…"));
    x->type(*window, "It hums.");
    texts = seen("It hums.");
    click(*find_text(texts, "Send"));
    ASSERT_TRUE(held.held()) << "the post never came";
    texts = seen("Sending…");
    // Back in the message field, at its end, while it goes.
    const LoggedText* message = find_text(texts, "It hums.");
    ASSERT_TRUE(message);
    x->click(*window, message->x + message->width + 40, message->centre_y());
    x->type(*window, " At 48 kHz too.");
    seen("It hums. At 48 kHz too.");
    x->screenshot(shot_path("typed-while-sending"));
    held.let_one_go();
    texts = seen("Sent. Vokra reads every message; a reply shows here.");
    ASSERT_TRUE(find_text(texts, "YOU · 14 NOV 2023")) << listing(texts);
    click(*find_text(texts, "New feedback"));
    texts = seen("At 48 kHz too.");
    x->screenshot(shot_path("typed-while-sending-kept"));
    const LoggedText* kept = find_text(texts, "At 48 kHz too.");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->colour, text_colour);

    // A reply: sent, the field taken again and typed on while it goes.
    click(*find_text(texts, "It hums."));  // the thread's entry
    texts = seen("Add to this…");
    click(*find_text(texts, "Add to this…"));
    x->type(*window, "Thanks");
    texts = seen("Thanks");
    click(*find_text(texts, "Send"));
    ASSERT_TRUE(held.held()) << "the reply never came";
    texts = seen("Sending…");
    const LoggedText* reply = find_text(texts, "Thanks");
    ASSERT_TRUE(reply);
    x->click(*window, reply->x + reply->width + 40, reply->centre_y());
    x->type(*window, " and more");
    seen("Thanks and more");
    held.let_one_go();
    texts = seen("and more");
    texts = at_rest();
    x->screenshot(shot_path("replied-while-typing"));
    EXPECT_FALSE(find_text(texts, "Thanks and more")) << listing(texts);
    EXPECT_TRUE(find_text(texts, "and more"));
    EXPECT_TRUE(find_text(texts, "Sent. Vokra reads every message; a reply shows here."));
}

// Escape in a field leaves it and keeps what was typed: the message, the name and a reply stay
// drawn as typed, and go to the service so.
TEST_F(FeedbackProgramTest, EscapeInAFieldKeepsWhatWasTypedAndItIsSentSo) {
    start();
    ASSERT_TRUE(window);
    click(*feedback_button(at_rest()));
    std::vector<LoggedText> texts = seen(compose_title);
    const std::string message = "It hums at 96 kHz.";
    click(*find_text(texts, "Write here…"));
    x->type(*window, message);
    seen(message);
    x->key(*window, "Escape");
    texts = at_rest();
    const LoggedText* kept = find_text(texts, message);
    ASSERT_TRUE(kept) << "the message after Escape\n" << listing(texts);
    EXPECT_EQ(kept->colour, text_colour);
    EXPECT_FALSE(find_text(texts, "Write here…"));

    const std::vector<LoggedText> hints = find_all(texts, "optional");
    ASSERT_EQ(hints.size(), 2u) << listing(texts);
    click(hints[0]);  // the name
    x->type(*window, "Ann");
    seen("Ann");
    x->key(*window, "Escape");
    texts = at_rest();
    x->screenshot(shot_path("escape-kept"));
    EXPECT_TRUE(find_text(texts, "Ann")) << "the name after Escape\n" << listing(texts);
    EXPECT_TRUE(find_text(texts, message)) << listing(texts);

    click(*find_text(texts, "Send"));
    texts = seen(auto_reply);
    std::vector<nlohmann::json> posts = posts_received();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].value("text", ""), message);
    EXPECT_EQ(posts[0].value("name", ""), "Ann");

    // A reply to the thread the message opened.
    click(*find_text(texts, "Add to this…"));
    x->type(*window, "Thanks, that helps");
    seen("Thanks, that helps");
    x->key(*window, "Escape");
    texts = at_rest();
    ASSERT_TRUE(find_text(texts, "Thanks, that helps")) << "the reply after Escape\n"
                                                        << listing(texts);
    EXPECT_FALSE(find_text(texts, "Add to this…"));
    click(*find_text(texts, "Send"));
    // Posted: the reply is a message of the thread, and its field is empty again.
    ASSERT_TRUE(wait_for_frame(*window_program, [](const std::vector<LoggedText>& drawn) {
        return find_text(drawn, "Thanks, that helps") && find_text(drawn, "Add to this…");
    })) << listing(last_frame_texts(window_program->lines()));
    posts = posts_received();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].value("text", ""), "Thanks, that helps");
    EXPECT_EQ(posts[1].value("thread", 0), 1);
}

// Moved by its title bar and resized by its grip, the feedback window opens again at that place
// and size; made smaller to fit the least main window, it has them back when the main window
// grows again.
TEST_F(FeedbackProgramTest, TheWindowKeepsThePlaceAndSizeTheUserGaveIt) {
    start();
    ASSERT_TRUE(window);
    place(1040, 640);
    click(*feedback_button(at_rest()));
    seen(compose_title);
    at_rest();
    const Geometry opened = feedback_window().rect;
    ASSERT_EQ(opened.width, 720);
    ASSERT_EQ(opened.height, 470);

    drag(opened.x + 200, opened.y + 8, -100, -50);
    const Geometry moved = feedback_window().rect;
    EXPECT_EQ(moved, (Geometry{opened.x - 100, opened.y - 50, 720, 470}));
    drag(moved.x + moved.width - 4, moved.y + moved.height - 4, -120, -60);
    const Geometry placed = feedback_window().rect;
    EXPECT_EQ(placed, (Geometry{moved.x, moved.y, 600, 410}));
    x->screenshot(shot_path("placed-1040x640"));

    click_close();
    ASSERT_TRUE(wait_for_frame(*window_program, [](const std::vector<LoggedText>& drawn) {
        return find_text(drawn, "Write here…") == nullptr;
    }));
    click(*feedback_button(at_rest()));
    seen("Write here…");
    at_rest();
    EXPECT_EQ(feedback_window().rect, placed) << "opened again";

    place(560, 480);
    expect_inside_and_apart(560, 480, "in the least main window");
    x->screenshot(shot_path("placed-560x480"));
    place(1040, 640);
    EXPECT_EQ(feedback_window().rect, placed) << "the main window grown again";
    x->screenshot(shot_path("placed-again-1040x640"));
}

// A long thread opened in the least main window shows its last message whole: opened there
// first, and opened there again after it was shown in the usual size. It still does when the
// main window grows and shrinks while it shows, and once a failure line under it makes the
// messages lower.
TEST_F(FeedbackProgramTest, ALongThreadOpensAtItsLastMessageInTheLeastMainWindow) {
    long_thread(7);
    const std::string last = "The last step: 1.2.2 is out.";
    maker("maker/reply", R"({"thread": 1, "text": ")" + last + R"("})");
    ASSERT_FALSE(thread_in_least_window().empty());
    at_rest();
    x->screenshot(shot_path("long-thread-560x480"));
    EXPECT_TRUE(shown_whole(last)) << listing(last_frame_texts(window_program->lines()));
    EXPECT_FALSE(shown_whole("Still on it, step 1.")) << "the first replies are scrolled away";
    expect_inside_and_apart(560, 480, "a long thread");

    // Closed, and opened again on the thread in the usual size, then in the least one.
    for (const auto& [width, height] : {std::pair{1040, 640}, std::pair{560, 480}}) {
        const std::string at = std::to_string(width) + "x" + std::to_string(height);
        click_close();
        ASSERT_TRUE(wait_for_frame(*window_program, [](const std::vector<LoggedText>& drawn) {
            return find_text(drawn, "Add to this…") == nullptr;
        }));
        place(width, height);
        click(*feedback_button(at_rest()));
        seen("Add to this…");
        at_rest();
        x->screenshot(shot_path("long-thread-opened-again-" + at));
        EXPECT_TRUE(shown_whole(last)) << "opened again at " << at << "\n"
                                       << listing(last_frame_texts(window_program->lines()));
        expect_inside_and_apart(width, height, "a long thread opened again at " + at);
    }

    // The main window grows and shrinks while the thread shows.
    place(1040, 640);
    EXPECT_TRUE(shown_whole(last)) << "grown to 1040 x 640";
    place(560, 480);
    EXPECT_TRUE(shown_whole(last)) << "shrunk to 560 x 480 again";

    maker("maker/fault", R"({"path": "feedback", "status": 500})");
    click(*find_text(at_rest(), "Add to this…"));
    x->type(*window, "Thanks");
    const std::vector<LoggedText> texts = seen("Thanks");
    click(*find_text(texts, "Send"));
    ASSERT_TRUE(wait_for_frame(*window_program, [](const std::vector<LoggedText>& drawn) {
        for (const LoggedText& t : drawn)
            if (t.text.ends_with("Server Error")) return true;
        return false;
    }));
    ASSERT_TRUE(window_program->wait_for_rest().has_value());
    x->screenshot(shot_path("long-thread-failed-560x480"));
    EXPECT_TRUE(shown_whole(last)) << "under the failure\n"
                                   << listing(last_frame_texts(window_program->lines()));
}

// Never run on its own: the test kit's checks (test_kit_test.cpp) start it and end it, or the
// program under it, from outside while it waits, with the window, the service and Xvfb running.
TEST_F(FeedbackProgramTest, DISABLED_WaitsWithTheWindowOpenUntilEndedFromOutside) {
    start();
    ASSERT_TRUE(window);
    std::printf("waiting with the window open\n");
    std::fflush(stdout);
    seen("a text the window never draws");
}

}  // namespace
}  // namespace vokra_daxel::gui::testing

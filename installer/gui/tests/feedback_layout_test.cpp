// The feedback window as drawn: the whole window's frame in a headless ImGui context with the
// feedback worker played by the test, and the pure pieces behind its entries and rows.

#include "installer/gui/feedback_layout.hpp"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "installer/core/constants.hpp"
#include "installer/gui/tests/app_fixture.hpp"
#include "ui/tests/headless.hpp"

namespace vokra_daxel::gui::testing {
namespace {

using vokra_daxel_protocol::feedback::Message;
using vokra_ui::DARK;

constexpr std::int64_t created = 1'700'000'000;  // 14 Nov 2023

Message from_user(std::int64_t id, std::string text) {
    return Message{id, created + id, false, std::move(text)};
}
Message from_vokra(std::int64_t id, std::string text) {
    return Message{id, created + id, true, std::move(text)};
}
TesterThread thread(std::int64_t id, std::string about, std::vector<Message> messages,
                    bool read = false) {
    return TesterThread{id, std::move(about), created, read, std::move(messages)};
}

std::string listing(const std::vector<DrawnText>& texts) {
    std::string all;
    for (const DrawnText& text : texts) all += "[" + text.text + "]\n";
    return all;
}

bool dimmed(const DrawnText& text) { return text.colour.a < 255; }

// The window at rest on the main list with two products, the feedback worker played by the
// test.
class FeedbackLayoutTest : public ::testing::Test {
protected:
    FeedbackLayoutTest() {
        View view = main_list_view();
        view.cards = {card("com.vokra.vokra-tape-eq", "Tape EQ"), card("com.vokra.basso", "Basso")};
        window.worker->send(Event{view});
        window.worker->send(Event{Event::Idle{}});
        settle();
        (void)window.sent_requests();  // the first refresh of the run
    }

    FeedbackWindow& feedback() { return window.app.feedback_window; }

    // Frames until the layout has settled (scroll areas and rows may take one more).
    void settle() {
        for (int i = 0; i < 4; ++i) window.frame();
    }
    void arrive(FeedbackResult result) {
        window.feedback_worker->send(std::move(result));
        settle();
    }
    // Opens the window with the status bar's button; what it sent the worker.
    std::vector<FeedbackRequest> open() {
        EXPECT_TRUE(window.click_text("Feedback"));
        settle();
        EXPECT_TRUE(feedback().open);
        return window.sent_requests();
    }
    // The drawn text (the first line of one that was wrapped), failing the test when there is
    // none.
    DrawnText drawn(std::string_view text) {
        if (const DrawnText* found = window.text(text)) return *found;
        for (const DrawnText& t : window.texts())
            if (t.text.size() >= 8 && text.starts_with(t.text)) return t;
        ADD_FAILURE() << "not drawn: " << text << "\n" << listing(window.texts());
        return DrawnText{};
    }
    // The last text drawn that is exactly the text: the one on top (the main list below the
    // feedback window may show the same product names).
    DrawnText topmost(std::string_view text) {
        const std::vector<DrawnText> found = all_of(text);
        if (found.empty()) {
            ADD_FAILURE() << "not drawn: " << text << "\n" << listing(window.texts());
            return DrawnText{};
        }
        return found.back();
    }
    // Whether the text is drawn in the right column.
    bool in_right_column(std::string_view text) const {
        for (const DrawnText& t : all_of(text))
            if (t.min.x > feedback_rect().Min.x + 210) return true;
        return false;
    }
    // Every drawn text that is exactly the text, in drawing order.
    std::vector<DrawnText> all_of(std::string_view text) const {
        std::vector<DrawnText> found;
        for (const DrawnText& t : window.texts())
            if (t.text == text) found.push_back(t);
        return found;
    }
    // Clicks a text field by its hint (the nth one drawn), then types into it.
    void type_into(std::string_view hint, std::string_view characters, std::size_t nth = 0) {
        const std::vector<DrawnText> hints = all_of(hint);
        ASSERT_GT(hints.size(), nth) << listing(window.texts());
        window.click(hints[nth].centre());
        window.type(characters);
        settle();
    }
    // A click somewhere that holds nothing to click: the field typed in lets go of the keyboard.
    void click_aside() {
        window.click(drawn("Tell us what works, what doesn't, and what you'd like").centre());
        settle();
    }
    std::vector<FeedbackRequest::Post> posts() {
        std::vector<FeedbackRequest::Post> found;
        for (FeedbackRequest& request : window.sent_requests())
            if (auto* post = std::get_if<FeedbackRequest::Post>(&request.value))
                found.push_back(std::move(*post));
        return found;
    }
    // The feedback window's rectangle.
    ImRect feedback_rect() const {
        ImGui::SetCurrentContext(window.context());
        const ImGuiWindow* shown = ImGui::FindWindowByName("Feedback");
        return shown == nullptr ? ImRect() : shown->Rect();
    }
    bool inside_feedback(const DrawnText& text) const {
        const ImRect rect = feedback_rect();
        return text.min.x >= rect.Min.x && text.max.x <= rect.Max.x && text.min.y >= rect.Min.y &&
               text.max.y <= rect.Max.y;
    }

    // The main window at another size, laid out again.
    void resize(ImVec2 size) {
        ImGui::SetCurrentContext(window.context());
        ImGui::GetIO().DisplaySize = size;
        settle();
    }
    // The status bar's top edge.
    float status_top() const {
        ImGui::SetCurrentContext(window.context());
        const ImGuiWindow* status = ImGui::FindWindowByName("status");
        return status == nullptr ? 0 : status->Pos.y;
    }
    // The texts the feedback window and the areas inside it show, each cut to the part of its
    // area that shows it (a text scrolled out of sight is left out).
    std::vector<DrawnText> feedback_texts() const {
        ImGui::SetCurrentContext(window.context());
        std::vector<DrawnText> shown;
        const ImDrawData* data = window.draw_data();
        for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
            ImDrawList* list = data->CmdLists[l];
            const ImGuiWindow* owner = nullptr;
            for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
                if (w->DrawList == list) owner = w;
            if (owner == nullptr || !std::string_view(owner->Name).starts_with("Feedback"))
                continue;
            const ImRect area =
                owner->ParentWindow != nullptr ? owner->InnerClipRect : owner->Rect();
            ImDrawData one = *data;
            one.CmdListsCount = 1;
            one.CmdLists = &list;
            for (DrawnText text : vokra_ui::drawn_texts(&one)) {
                text.min = ImMax(text.min, area.Min);
                text.max = ImMin(text.max, area.Max);
                if (text.max.x - text.min.x > 0.5f && text.max.y - text.min.y > 0.5f)
                    shown.push_back(text);
            }
        }
        return shown;
    }
    // Every shown text of the feedback window lies inside it and no two overlap.
    void expect_texts_apart(const char* when) const {
        const std::vector<DrawnText> texts = feedback_texts();
        EXPECT_GT(texts.size(), 5u) << when;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_TRUE(inside_feedback(texts[i])) << texts[i].text << " " << when;
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                const DrawnText& a = texts[i];
                const DrawnText& b = texts[j];
                const float x = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
                const float y = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
                EXPECT_FALSE(x > 0.5f && y > 0.5f)
                    << "[" << a.text << "] and [" << b.text << "] overlap " << when;
            }
        }
    }
    // The window lies inside the main window above its status bar, its texts inside it and
    // none over another.
    void expect_inside_main_window(const char* when) const {
        const ImRect rect = feedback_rect();
        EXPECT_GE(rect.Min.x, 0) << when;
        EXPECT_GE(rect.Min.y, 0) << when;
        EXPECT_LE(rect.Max.x, ImGui::GetIO().DisplaySize.x) << when;
        EXPECT_LE(rect.Max.y, status_top()) << when;
        expect_texts_apart(when);
    }
    // The lines of a wrapped text drawn in the colour, from the first line on, joined by spaces.
    std::string wrapped(std::string_view first_words, vokra_ui::Rgba colour) const {
        std::string all;
        float y = -1;
        for (const DrawnText& t : feedback_texts()) {
            if (t.colour != colour) continue;
            if (all.empty() && !t.text.starts_with(first_words)) continue;
            if (!all.empty() && t.min.y <= y) continue;
            all += (all.empty() ? "" : " ") + t.text;
            y = t.min.y;
        }
        return all;
    }
    // Clicks the feedback window's close button.
    void click_close() {
        ImGui::SetCurrentContext(window.context());
        const ImGuiWindow* shown = ImGui::FindWindowByName("Feedback");
        ASSERT_NE(shown, nullptr);
        const ImRect bar = shown->TitleBarRect();
        window.click(ImVec2(bar.Max.x - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() / 2,
                            bar.GetCenter().y));
        settle();
    }
    // A thread of this many messages from the user, shown.
    void show_long_thread(int count) {
        std::vector<Message> messages;
        for (int i = 1; i <= count; ++i)
            messages.push_back(from_user(i, "Message " + std::to_string(i)));
        arrive(FeedbackResult{FeedbackResult::Threads{{thread(3, "daxel", messages, true)}, {}}});
        ASSERT_TRUE(window.click_text("Message 1"));
        settle();
    }

    // Drags with the mouse from a point by a distance, in a few steps, and lets go.
    void drag(ImVec2 from, ImVec2 by) {
        window.frame_with_mouse(from, false);
        window.frame_with_mouse(from, true);
        for (int step = 1; step <= 4; ++step)
            window.frame_with_mouse(
                ImVec2(from.x + by.x * float(step) / 4, from.y + by.y * float(step) / 4), true);
        window.frame_with_mouse(ImVec2(from.x + by.x, from.y + by.y), false);
        settle();
    }

    HeadlessApp window;
};

TEST_F(FeedbackLayoutTest, TheStatusBarButtonOpensAndClosesTheWindowAsDoesItsCloseButton) {
    EXPECT_EQ(window.text("Tell us what works, what doesn't, and what you'd like"), nullptr);
    // Opening asks for the threads; the window is 720 x 470, centred over the main window.
    const auto requests = open();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FeedbackRequest::Refresh>(requests[0].value));
    const ImRect rect = feedback_rect();
    EXPECT_FLOAT_EQ(rect.GetWidth(), 720);
    EXPECT_FLOAT_EQ(rect.GetHeight(), 470);
    EXPECT_FLOAT_EQ(rect.Min.x, (1040 - 720) / 2);
    EXPECT_FLOAT_EQ(rect.Min.y, (640 - 470) / 2);
    const DrawnText title = drawn("Tell us what works, what doesn't, and what you'd like");
    EXPECT_EQ(title.colour, DARK.text);
    EXPECT_FLOAT_EQ(title.size, 16);
    EXPECT_TRUE(inside_feedback(title));
    // The left column is 210 wide: the form starts right of it.
    EXPECT_GT(title.min.x, rect.Min.x + 210);
    EXPECT_LT(title.min.x, rect.Min.x + 210 + 40);

    ASSERT_TRUE(window.click_text("Feedback"));
    settle();
    EXPECT_FALSE(feedback().open);
    EXPECT_EQ(window.text("Tell us what works, what doesn't, and what you'd like"), nullptr);

    open();
    click_close();
    EXPECT_FALSE(feedback().open);
    EXPECT_EQ(window.text("Tell us what works, what doesn't, and what you'd like"), nullptr);
}

TEST_F(FeedbackLayoutTest, SendWaitsForAMessageAndTheEmailIsJudgedWhenItIsPressed) {
    // The explanation line (wrapped) is drawn.
    const auto explained = [&] {
        for (const DrawnText& t : window.texts())
            if (t.text.starts_with("Your name and email help us"))
                return t.colour == DARK.text_weak;
        return false;
    };
    open();
    EXPECT_TRUE(dimmed(drawn("Send"))) << "nothing written yet";
    window.click_text("Send");
    EXPECT_TRUE(posts().empty());

    type_into("Write here…", "   ");
    EXPECT_TRUE(dimmed(drawn("Send"))) << "only blanks";
    window.type("It hums.");
    settle();
    EXPECT_FALSE(dimmed(drawn("Send")));
    EXPECT_EQ(drawn("Send").colour, DARK.background);

    // An address half typed, and left: nothing judges it yet, Send stays on.
    type_into("optional", "ann", 1);
    const auto unjudged = [&](const char* when) {
        EXPECT_FALSE(dimmed(drawn("Send"))) << when;
        EXPECT_EQ(window.text("That doesn't read as an email address."), nullptr) << when;
        EXPECT_TRUE(explained()) << when;
        const DrawnText typed = drawn("ann");
        EXPECT_FALSE(vokra_ui::testing::colour_box_in(window.draw_data(), DARK.danger,
                                                      ImVec2(typed.min.x - 20, typed.min.y - 12),
                                                      ImVec2(typed.min.x + 230, typed.max.y + 12)))
            << "no red outline " << when;
    };
    unjudged("while typing");
    click_aside();
    unjudged("once left");

    // Pressed: the submit's error, under the form where errors show; nothing goes.
    window.click_text("Send");
    settle();
    EXPECT_TRUE(posts().empty());
    const DrawnText error = drawn("That doesn't read as an email address.");
    EXPECT_EQ(error.colour, DARK.danger);
    EXPECT_FLOAT_EQ(error.size, 13);
    EXPECT_GT(error.min.y, drawn("Send").max.y);
    EXPECT_TRUE(inside_feedback(error));
    EXPECT_TRUE(explained());
    EXPECT_FALSE(dimmed(drawn("Send")));

    const DrawnText typed = drawn("ann");
    window.click(ImVec2(typed.max.x + 60, typed.centre().y));  // after the text
    window.type("@example.com");
    settle();
    click_aside();
    window.click_text("Send");
    settle();
    EXPECT_EQ(window.text("That doesn't read as an email address."), nullptr);
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].draft->text, "It hums.");
    EXPECT_EQ(sent[0].draft->email, "ann@example.com");
    EXPECT_EQ(sent[0].draft->thread, std::nullopt);

    // While it goes: a spinner and "Sending…", and Send waits.
    const DrawnText sending = drawn("Sending…");
    EXPECT_EQ(sending.colour, DARK.text);
    EXPECT_TRUE(dimmed(drawn("Send")));
    const auto spinner = vokra_ui::testing::colour_box_in(
        window.draw_data(), DARK.text, ImVec2(sending.min.x - 40, sending.min.y - 6),
        ImVec2(sending.min.x - 1, sending.max.y + 6));
    ASSERT_TRUE(spinner.has_value());
    EXPECT_GT(spinner->height(), 10);
}

TEST_F(FeedbackLayoutTest, WhatTheUserWroteStaysWhenSendingFails) {
    open();
    type_into("Write here…", "It hums.");
    type_into("optional", "Ann", 0);
    window.click_text("Send");
    settle();
    ASSERT_EQ(posts().size(), 1u);
    arrive(FeedbackResult{FeedbackResult::Failed{
        "daxel.vokra.com can't be reached: check the internet connection. What you wrote is "
        "still here."}});
    const DrawnText error = drawn(
        "daxel.vokra.com can't be reached: check the internet connection. What you wrote "
        "is still here.");
    EXPECT_EQ(error.colour, DARK.danger);
    EXPECT_TRUE(inside_feedback(error));
    EXPECT_EQ(window.text("Sending…"), nullptr);
    EXPECT_NE(window.text("It hums."), nullptr) << "the message is still in its field";
    EXPECT_NE(window.text("Ann"), nullptr);
    EXPECT_FALSE(dimmed(drawn("Send"))) << "it can be sent again at once";
}

TEST_F(FeedbackLayoutTest, OnceEverythingIsRemovedAnOpenWindowSendsNothing) {
    open();
    type_into("Write here…", "It hums.");
    EXPECT_FALSE(dimmed(drawn("Send")));
    View removed = main_list_view();
    removed.removed = true;
    window.worker->send(Event{removed});
    window.worker->send(Event{Event::Idle{}});
    settle();
    ASSERT_TRUE(feedback().open);
    EXPECT_TRUE(dimmed(drawn("Send")));
    EXPECT_NE(window.text("It hums."), nullptr);
    window.click(drawn("Send").centre());
    settle();
    EXPECT_TRUE(posts().empty());
}

TEST_F(FeedbackLayoutTest, ThreadsAreListedWithTheirNewsAndAClickShowsOneAndMarksItSeen) {
    open();
    EXPECT_EQ(drawn("What you send shows here, with Vokra's replies.").colour, DARK.text_weak);
    arrive(FeedbackResult{FeedbackResult::Threads{
        {thread(3, "com.vokra.basso", {from_user(10, "Hums"), from_vokra(11, "Fixed.")}),
         thread(4, "", {from_user(12, "Thanks")}, true)},
        {3}}});
    EXPECT_EQ(window.text("What you send shows here, with Vokra's replies."), nullptr);
    const DrawnText subject = drawn("Vokra Basso");
    const DrawnText line = drawn("Hums");
    const DrawnText news = drawn("NEW REPLY");
    EXPECT_EQ(subject.colour, DARK.text);
    EXPECT_FLOAT_EQ(subject.size, 13);
    EXPECT_LT(subject.max.y, line.min.y + 1) << "the first line under the subject";
    EXPECT_EQ(news.colour, DARK.accent);
    EXPECT_GT(news.min.y, line.max.y);
    const DrawnText date = drawn("14 NOV 2023");
    EXPECT_EQ(date.colour, DARK.text_weak);
    EXPECT_GT(date.min.y, drawn("Thanks").max.y);
    EXPECT_LT(line.max.x, feedback_rect().Min.x + 210 + 8) << "in the left column";

    ASSERT_TRUE(window.click_text("Hums"));
    settle();
    EXPECT_EQ(feedback().mode.thread(), 3);
    EXPECT_TRUE(feedback().unread.empty());
    const auto requests = window.sent_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(std::get<FeedbackRequest::Seen>(requests[0].value).thread.id, 3);
    EXPECT_EQ(window.text("NEW REPLY"), nullptr);

    // The thread: its subject as the title, "Sent" (not read yet), then the bubbles.
    EXPECT_TRUE(in_right_column("Vokra Basso"));
    EXPECT_FLOAT_EQ(topmost("Vokra Basso").size, 16);
    EXPECT_EQ(drawn("SENT").colour, DARK.text_weak);
    const DrawnText you = drawn("YOU · 14 NOV 2023");
    const DrawnText vokra = drawn("VOKRA · 14 NOV 2023");
    EXPECT_EQ(you.colour, DARK.text_weak);
    EXPECT_EQ(vokra.colour, DARK.accent);
    EXPECT_LT(you.max.y, vokra.min.y);
    // The user's bubble in the surface colour, the maker's raised, both outlined and as wide
    // as the column.
    const auto user_fill = vokra_ui::testing::colour_box_in(
        window.draw_data(), DARK.surface, ImVec2(you.min.x - 12, you.min.y - 12),
        ImVec2(feedback_rect().Max.x, drawn("Hums").max.y + 12));
    const auto maker_fill = vokra_ui::testing::colour_box_in(
        window.draw_data(), DARK.surface_raised, ImVec2(vokra.min.x - 12, vokra.min.y - 12),
        ImVec2(feedback_rect().Max.x, all_of("Fixed.").back().max.y + 12));
    ASSERT_TRUE(user_fill && maker_fill);
    EXPECT_NEAR(user_fill->min.x, you.min.x - 10, 1.5);
    EXPECT_NEAR(maker_fill->width(), user_fill->width(), 0.5);
    EXPECT_GT(maker_fill->max.x, feedback_rect().Max.x - 40);
    EXPECT_NE(window.text("Add to this…"), nullptr);

    // "New feedback" goes back to the form.
    feedback().error = "old";
    feedback().notice = "kept";
    ASSERT_TRUE(window.click_text("New feedback"));
    settle();
    EXPECT_TRUE(feedback().mode.composing());
    EXPECT_FALSE(feedback().error);
    EXPECT_EQ(feedback().notice, "kept");
    EXPECT_EQ(drawn("kept").colour, DARK.success);
}

TEST_F(FeedbackLayoutTest, AReplyGoesToTheShownThreadAndTheFieldEmptiesOnceItIsPosted) {
    open();
    arrive(FeedbackResult{
        FeedbackResult::Threads{{thread(3, "daxel", {from_user(10, "Hums")}, true)}, {}}});
    ASSERT_TRUE(window.click_text("Hums"));
    settle();
    EXPECT_EQ(drawn("READ BY VOKRA").colour, DARK.text_weak);
    EXPECT_NE(window.text("Vokra Daxel"), nullptr);
    EXPECT_TRUE(dimmed(drawn("Send")));
    type_into("Add to this…", "And it glows.");
    ASSERT_FALSE(dimmed(drawn("Send")));
    window.click_text("Send");
    settle();
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].draft->thread, 3);
    EXPECT_EQ(sent[0].draft->text, "And it glows.");
    EXPECT_NE(window.text("Sending…"), nullptr);

    arrive(FeedbackResult{FeedbackResult::Threads{
        {thread(3, "daxel", {from_user(10, "Hums"), from_user(13, "And it glows.")}, true)}, {}}});
    arrive(FeedbackResult{FeedbackResult::Posted{3}});
    EXPECT_EQ(feedback().mode.thread(), 3);
    EXPECT_EQ(feedback().reply, "");
    EXPECT_NE(window.text("Add to this…"), nullptr) << "the field is empty again";
    EXPECT_EQ(drawn("Sent. Vokra reads every message; a reply shows here.").colour, DARK.success);
}

TEST_F(FeedbackLayoutTest, TheThreadViewSticksToItsBottomWhenAReplyArrives) {
    open();
    std::vector<Message> messages;
    for (int i = 1; i <= 12; ++i) messages.push_back(from_user(i, "Message " + std::to_string(i)));
    arrive(FeedbackResult{FeedbackResult::Threads{{thread(3, "daxel", messages, true)}, {}}});
    ASSERT_TRUE(window.click_text("Message 1"));
    settle();
    // Scrolled to its end: the last message shows, the first is scrolled away.
    EXPECT_TRUE(in_right_column("Message 12")) << listing(window.texts());
    EXPECT_FALSE(in_right_column("Message 1"));
    // The reply field and Send stay in the window under the messages.
    EXPECT_TRUE(inside_feedback(drawn("Add to this…")));
    EXPECT_TRUE(inside_feedback(drawn("Send")));

    messages.push_back(from_vokra(13, "Fixed in 1.2.1."));
    arrive(FeedbackResult{FeedbackResult::Threads{{thread(3, "daxel", messages, true)}, {3}}});
    const DrawnText reply = drawn("Fixed in 1.2.1.");
    EXPECT_TRUE(inside_feedback(reply));
    EXPECT_LT(reply.max.y, drawn("Add to this…").min.y);
    EXPECT_FALSE(in_right_column("Message 2"));
    // Shown as it arrives, so it is seen at once.
    EXPECT_TRUE(feedback().unread.empty());
    const auto requests = window.sent_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FeedbackRequest::Seen>(requests[0].value));
}

TEST_F(FeedbackLayoutTest, ManyThreadsScrollInsideTheListWhileTheColumnsStayPut) {
    open();
    std::vector<TesterThread> threads;
    for (int i = 1; i <= 20; ++i)
        threads.push_back(thread(i, "daxel", {from_user(i, "Thread " + std::to_string(i))}));
    arrive(FeedbackResult{FeedbackResult::Threads{threads, {}}});
    // The window made lower than the list's 400 points.
    ImGui::SetCurrentContext(window.context());
    ImGui::SetWindowSize("Feedback", ImVec2(720, 360));
    settle();
    const auto child = [](std::string_view name) -> const ImGuiWindow* {
        for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string_view(w->Name).find(name) != std::string_view::npos) return w;
        return nullptr;
    };
    const ImGuiWindow* column = child("feedback threads column");
    ASSERT_NE(column, nullptr);
    const ImGuiWindow* list = nullptr;  // the scroll area inside the column
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->ParentWindow == column) list = w;
    ASSERT_NE(list, nullptr);
    EXPECT_LE(list->Size.y, 400);
    EXPECT_GT(list->ScrollMax.y, 0) << "the list scrolls";
    EXPECT_LE(list->Rect().Max.y, column->Rect().Max.y + 0.5f);
    EXPECT_EQ(column->ScrollMax.y, 0) << "the column itself does not";
    EXPECT_NE(window.text("Thread 1"), nullptr);
    EXPECT_EQ(window.text("Thread 20"), nullptr);
}

// At the smallest size of the main window and at the usual one: the window lies inside the main
// window above its status bar (whose feedback button stays free), its close button is at hand,
// and its texts lie inside it, none over another.
TEST_F(FeedbackLayoutTest, TheWindowFitsInsideTheMainWindowAboveTheStatusBar) {
    for (const ImVec2 size : {ImVec2(560, 480), ImVec2(1040, 640)}) {
        const std::string at =
            "at " + std::to_string(int(size.x)) + " x " + std::to_string(int(size.y));
        resize(size);
        open();
        const ImRect rect = feedback_rect();
        EXPECT_GE(rect.Min.x, 0) << at;
        EXPECT_GE(rect.Min.y, 0) << at;
        EXPECT_LE(rect.Max.x, size.x) << at;
        EXPECT_LE(rect.Max.y, status_top()) << at;
        EXPECT_FLOAT_EQ(rect.GetWidth(), std::min(720.0f, size.x - 16)) << at;
        // The status bar's button is the lowest "Feedback" (the window's title is another).
        float button_top = 0;
        for (const DrawnText& t : all_of("Feedback")) button_top = std::max(button_top, t.min.y);
        EXPECT_GT(button_top, rect.Max.y) << "the status bar's button stays free " << at;
        expect_texts_apart(at.c_str());

        show_long_thread(6);
        expect_texts_apart((at + ", a thread").c_str());
        EXPECT_TRUE(inside_feedback(drawn("Add to this…"))) << at;
        EXPECT_TRUE(inside_feedback(drawn("Send"))) << at;
        ASSERT_TRUE(window.click_text("New feedback"));
        settle();

        click_close();
        EXPECT_FALSE(feedback().open) << at;
        resize(ImVec2(1040, 640));
    }

    // Opened large, then the main window made small: the window follows into it.
    open();
    resize(ImVec2(560, 480));
    expect_inside_main_window("after the main window shrank");
    click_close();
    EXPECT_FALSE(feedback().open);
}

// Moved by its title bar and resized by its grip, the window keeps that place and size when it is
// closed and opened again; the main window shrunk to its least size, it is made small enough to
// fit, and it has them back when the main window grows again.
TEST_F(FeedbackLayoutTest, TheWindowKeepsThePlaceAndSizeTheUserGaveIt) {
    open();
    const ImRect opened = feedback_rect();
    ASSERT_FLOAT_EQ(opened.GetWidth(), 720);
    drag(ImVec2(opened.Min.x + 120, opened.Min.y + 8), ImVec2(-100, -50));
    drag(ImVec2(opened.Max.x - 100 - 3, opened.Max.y - 50 - 3), ImVec2(-120, -60));
    const ImRect placed = feedback_rect();
    EXPECT_FLOAT_EQ(placed.Min.x, opened.Min.x - 100);
    EXPECT_FLOAT_EQ(placed.Min.y, opened.Min.y - 50);
    EXPECT_FLOAT_EQ(placed.GetWidth(), 600);
    EXPECT_FLOAT_EQ(placed.GetHeight(), 410);
    const auto same = [&](const ImRect& rect, const char* when) {
        EXPECT_FLOAT_EQ(rect.Min.x, placed.Min.x) << when;
        EXPECT_FLOAT_EQ(rect.Min.y, placed.Min.y) << when;
        EXPECT_FLOAT_EQ(rect.GetWidth(), placed.GetWidth()) << when;
        EXPECT_FLOAT_EQ(rect.GetHeight(), placed.GetHeight()) << when;
    };

    click_close();
    open();
    same(feedback_rect(), "opened again");
    ASSERT_TRUE(window.click_text("Feedback"));  // the status bar's button
    settle();
    open();
    same(feedback_rect(), "opened again by the button");

    resize(ImVec2(560, 480));
    expect_inside_main_window("in the smallest main window");
    resize(ImVec2(1040, 640));
    same(feedback_rect(), "the main window grown again");

    // Shrunk while closed: it opens small enough, and has its size back once there is room.
    click_close();
    resize(ImVec2(560, 480));
    open();
    EXPECT_LE(feedback_rect().Max.x, 560);
    EXPECT_LE(feedback_rect().Max.y, status_top());
    resize(ImVec2(1040, 640));
    same(feedback_rect(), "opened small, then grown");
}

// A long thread at the smallest size opens at its last message, and stays there when a failure
// line appears under it and makes the messages lower.
TEST_F(FeedbackLayoutTest, ALongThreadAtTheSmallestSizeShowsItsLastMessage) {
    resize(ImVec2(560, 480));
    open();
    show_long_thread(12);
    EXPECT_TRUE(in_right_column("Message 12")) << listing(feedback_texts());
    EXPECT_FALSE(in_right_column("Message 1"));
    const auto last_shown = [&] {
        for (const DrawnText& t : feedback_texts())
            if (t.text == "Message 12") return t.max.y - t.min.y > 10;
        return false;
    };
    EXPECT_TRUE(last_shown()) << listing(feedback_texts());
    feedback().error =
        "the daxel's service answered wrongly: http://127.0.0.1:40123/feedback: 500 Internal "
        "Server Error";
    settle();
    EXPECT_TRUE(last_shown()) << listing(feedback_texts());
}

// A failure of two lines shows whole under a long thread and under the form with "Sent with it"
// open, at both sizes.
TEST_F(FeedbackLayoutTest, ATwoLineFailureShowsWholeUnderALongThreadAndTheOpenForm) {
    const std::string failure =
        "the daxel's service answered wrongly: http://127.0.0.1:40123/feedback: 500 Internal "
        "Server Error";
    for (const ImVec2 size : {ImVec2(1040, 640), ImVec2(560, 480)}) {
        const std::string at = "at " + std::to_string(int(size.x));
        resize(size);
        open();
        show_long_thread(6);
        type_into("Add to this…", "And more.");
        ASSERT_TRUE(window.click_text("Send"));
        settle();
        arrive(FeedbackResult{FeedbackResult::Failed{failure}});
        EXPECT_EQ(wrapped("the daxel's", DARK.danger), failure) << at << "\n"
                                                                << listing(feedback_texts());
        EXPECT_TRUE(inside_feedback(drawn("Send"))) << at;
        expect_texts_apart((at + ", a failed reply").c_str());

        ASSERT_TRUE(window.click_text("New feedback"));
        settle();
        ASSERT_TRUE(window.click_text("Sent with it"));
        settle();
        type_into("Write here…", "It hums.");
        feedback().error = failure;
        settle();
        EXPECT_EQ(wrapped("the daxel's", DARK.danger), failure) << at << "\n"
                                                                << listing(feedback_texts());
        expect_texts_apart((at + ", the form").c_str());
        feedback().text.clear();
        feedback().reply.clear();
        feedback().error.reset();
        click_close();
    }
}

// The frames the window draws by itself after a failure (no mouse moving) already show the
// settled layout: no scroll bar left over from the layout before.
TEST_F(FeedbackLayoutTest, TheFrameAfterAFailureInALongThreadShowsTheSettledLayout) {
    open();
    show_long_thread(12);
    type_into("Add to this…", "And more.");
    ASSERT_TRUE(window.click_text("Send"));
    settle();
    window.feedback_worker->send(FeedbackResult{FeedbackResult::Failed{
        "the daxel's service answered wrongly: http://127.0.0.1:40123/feedback: 500 Internal "
        "Server Error"}});
    // As the window does: one frame for the repaint the worker asked for, then as many as the
    // frames themselves ask for.
    window.frame();
    for (int i = 0; i < 10 && window.repaint_after() == 0.0; ++i) window.frame();
    const std::vector<DrawnText> drawn_then = feedback_texts();
    // The columns show no scroll bar of their own: the bubbles keep their width.
    const auto column_scroll_bars = [&] {
        int bars = 0;
        for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->ParentWindow != nullptr && std::string_view(w->ParentWindow->Name) == "Feedback")
                bars += w->ScrollbarY ? 1 : 0;
        return bars;
    };
    EXPECT_EQ(column_scroll_bars(), 0);
    const auto fill = [&] {
        const DrawnText last = drawn("Message 12");
        return vokra_ui::testing::colour_box_in(window.draw_data(), DARK.surface,
                                                ImVec2(last.min.x - 12, last.min.y - 30),
                                                ImVec2(feedback_rect().Max.x, last.max.y + 12));
    };
    const auto bubble_then = fill();
    // The mouse moves over the thread (no click), and frames are drawn until all settled.
    const ImVec2 over = drawn("Message 12").centre();
    for (int i = 0; i < 4; ++i) window.frame_with_mouse(ImVec2(over.x + float(i), over.y), false);
    settle();
    const std::vector<DrawnText> settled = feedback_texts();
    EXPECT_EQ(column_scroll_bars(), 0);
    ASSERT_EQ(drawn_then.size(), settled.size()) << listing(drawn_then) << "--\n"
                                                 << listing(settled);
    for (std::size_t i = 0; i < settled.size(); ++i) {
        EXPECT_EQ(drawn_then[i].text, settled[i].text);
        EXPECT_FLOAT_EQ(drawn_then[i].min.x, settled[i].min.x) << settled[i].text;
        EXPECT_FLOAT_EQ(drawn_then[i].min.y, settled[i].min.y) << settled[i].text;
    }
    const auto bubble_settled = fill();
    ASSERT_TRUE(bubble_then && bubble_settled);
    EXPECT_FLOAT_EQ(bubble_then->width(), bubble_settled->width()) << "the bubbles' width";
}

// A thread without messages is listed two lines high, as one with a message is.
TEST_F(FeedbackLayoutTest, AThreadWithoutMessagesIsListedTwoLinesHigh) {
    open();
    arrive(FeedbackResult{FeedbackResult::Threads{
        {thread(1, "daxel", {}), thread(2, "daxel", {from_user(5, "Hums")})}, {}}});
    const std::vector<DrawnText> subjects = all_of("Vokra Daxel");
    const std::vector<DrawnText> dates = all_of("14 NOV 2023");
    ASSERT_EQ(subjects.size(), 2u) << listing(window.texts());
    ASSERT_EQ(dates.size(), 2u);
    EXPECT_FLOAT_EQ(dates[0].min.y - subjects[0].min.y, dates[1].min.y - subjects[1].min.y);
    EXPECT_FLOAT_EQ(subjects[1].min.y - subjects[0].min.y, dates[1].min.y - dates[0].min.y);
    EXPECT_GT(dates[0].min.y, subjects[0].max.y + subjects[0].max.y - subjects[0].min.y - 1)
        << "an empty second line under the subject";
}

// The reply field holding the keyboard when the reply is posted shows it gone (Send waits
// again), also after the window was closed; what is typed while a post goes stays.
TEST_F(FeedbackLayoutTest, APostedTextLeavesItsFieldEvenWithTheKeyboardAndTypingMeanwhileStays) {
    open();
    arrive(FeedbackResult{
        FeedbackResult::Threads{{thread(3, "daxel", {from_user(10, "Hums")}, true)}, {}}});
    ASSERT_TRUE(window.click_text("Hums"));
    settle();
    type_into("Add to this…", "Thanks");
    ASSERT_TRUE(window.click_text("Send"));
    settle();
    ASSERT_EQ(posts().size(), 1u);
    window.click(drawn("Thanks").centre());  // the field has the keyboard again
    settle();
    arrive(FeedbackResult{FeedbackResult::Posted{3}});
    EXPECT_EQ(feedback().reply, "");
    EXPECT_EQ(window.text("Thanks"), nullptr);
    EXPECT_NE(window.text("Add to this…"), nullptr);
    EXPECT_TRUE(dimmed(drawn("Send"))) << "nothing to send twice";
    ASSERT_TRUE(window.click_text("Feedback"));  // closed and opened again
    settle();
    open();
    EXPECT_EQ(feedback().reply, "");
    EXPECT_NE(window.text("Add to this…"), nullptr);

    // Typed into the reply while it goes: that stays, and typing goes on after it.
    type_into("Add to this…", "Once more");
    ASSERT_TRUE(window.click_text("Send"));
    settle();
    const DrawnText sent = drawn("Once more");
    window.click(ImVec2(sent.max.x + 40, sent.centre().y));
    window.type(" and again");
    settle();
    EXPECT_EQ(feedback().reply, "Once more and again");
    arrive(FeedbackResult{FeedbackResult::Posted{3}});
    EXPECT_EQ(feedback().reply, "and again");
    EXPECT_NE(window.text("and again"), nullptr);
    window.type("!");
    settle();
    EXPECT_EQ(feedback().reply, "and again!");
    EXPECT_FALSE(dimmed(drawn("Send")));

    // Typed into the message while a new post goes: it is there when the form comes back.
    ASSERT_TRUE(window.click_text("New feedback"));
    settle();
    type_into("Write here…", "It hums.");
    ASSERT_TRUE(window.click_text("Send"));
    settle();
    const DrawnText message = drawn("It hums.");
    window.click(ImVec2(message.max.x + 40, message.centre().y));
    window.type("\nAt 48 kHz too.");
    settle();
    arrive(
        FeedbackResult{FeedbackResult::Threads{{thread(3, "daxel", {from_user(10, "Hums")}, true),
                                                thread(4, "", {from_user(11, "It hums.")})},
                                               {}}});
    arrive(FeedbackResult{FeedbackResult::Posted{4}});
    EXPECT_EQ(feedback().mode.thread(), 4);
    EXPECT_EQ(feedback().text, "At 48 kHz too.");
    ASSERT_TRUE(window.click_text("New feedback"));
    settle();
    EXPECT_TRUE(in_right_column("At 48 kHz too."));
    EXPECT_FALSE(in_right_column("It hums.")) << "only in the list, as the new thread's line";
}

TEST_F(FeedbackLayoutTest, AThreadNoLongerListedShowsTheFormWithNothingSelected) {
    open();
    feedback().mode = FeedbackMode{FeedbackMode::Thread{9}};
    settle();
    const DrawnText entry = drawn("New feedback");
    EXPECT_NE(window.text("Tell us what works, what doesn't, and what you'd like"), nullptr);
    const auto selection = vokra_ui::testing::colour_box_in(
        window.draw_data(), DARK.accent_soft, ImVec2(entry.min.x - 8, entry.min.y - 8),
        ImVec2(entry.max.x + 8, entry.max.y + 8));
    EXPECT_FALSE(selection.has_value()) << "not drawn selected";
    feedback().mode = FeedbackMode{FeedbackMode::Compose{}};
    settle();
    EXPECT_TRUE(vokra_ui::testing::colour_box_in(window.draw_data(), DARK.accent_soft,
                                                 ImVec2(entry.min.x - 8, entry.min.y - 8),
                                                 ImVec2(entry.max.x + 8, entry.max.y + 8))
                    .has_value());
}

TEST_F(FeedbackLayoutTest, TheAboutBoxOffersTheSubjectsInOrderAndSetsTheChosenOne) {
    open();
    const DrawnText about = drawn("ABOUT");
    EXPECT_EQ(about.colour, DARK.text_weak);
    const DrawnText shown = drawn("In general");
    EXPECT_GT(shown.min.x, about.max.x);
    window.click(shown.centre());
    settle();
    const std::vector<std::string> entries = {"Vokra Daxel", "Vokra Basso", "Vokra Tape EQ"};
    float y = all_of("In general").back().max.y;
    for (const std::string& entry : entries) {
        const DrawnText text = topmost(entry);
        EXPECT_GT(text.min.y, y) << entry;
        y = text.max.y;
    }
    window.click(topmost("Vokra Tape EQ").centre());
    settle();
    EXPECT_EQ(feedback().about, "com.vokra.vokra-tape-eq");
    // The list closed: the cards behind draw the maker's name and the product's name apart.
    EXPECT_TRUE(all_of("Vokra Basso").empty()) << "the list closed";
    EXPECT_TRUE(in_right_column("Vokra Tape EQ"));
}

TEST_F(FeedbackLayoutTest, SentWithItIsClosedAtFirstAndListsTheContextWhenOpened) {
    open();
    const DrawnText title = drawn("Sent with it");
    EXPECT_EQ(title.colour, DARK.text_weak);
    EXPECT_FLOAT_EQ(title.size, 11);
    EXPECT_EQ(window.text("System: macos"), nullptr);
    ASSERT_TRUE(window.click_text("Sent with it"));
    settle();
    const std::vector<std::string> rows = {
        std::string("Vokra Daxel: ") + std::string(program_version) + " on macos-universal",
        "System: macos", "Plugin formats: CLAP, VST3", "Installed: nothing yet"};
    float y = title.max.y;
    for (const std::string& row : rows) {
        const DrawnText text = drawn(row);
        EXPECT_EQ(text.colour, DARK.text_weak) << row;
        EXPECT_GT(text.min.y, y) << row;
        EXPECT_GT(text.min.x, title.min.x - 1) << row;
        y = text.max.y;
    }
    EXPECT_GT(drawn("Send").min.y, y);
}

// The pure pieces.

TEST(ThreadLabelTest, TheSubjectThenTheFirstLineCutAtFortyCharacters) {
    const std::vector<std::pair<std::string, std::string>> products = {
        {"com.vokra.basso", "Basso"}};
    const std::string forty(40, 'a');
    const std::string accents = [] {
        std::string text;
        for (int i = 0; i < 40; ++i) text += "é";
        return text;
    }();
    struct Case {
        std::string about;
        std::vector<Message> messages;
        std::string label;
    };
    const Case cases[] = {
        {"com.vokra.basso", {from_user(1, forty)}, "Vokra Basso\n" + forty},
        {"com.vokra.basso", {from_user(1, forty + "b")}, "Vokra Basso\n" + forty + "…"},
        {"daxel", {from_user(1, accents)}, "Vokra Daxel\n" + accents},
        {"daxel", {from_user(1, accents + "é")}, "Vokra Daxel\n" + accents + "…"},
        {"", {from_user(1, "  It hums.  \r\nWhen the filter is open.")}, "In general\nIt hums."},
        {"", {from_user(1, "Short\nbut " + forty)}, "In general\nShort"},
        {"", {from_user(1, "\nThe first line is empty")}, "In general\n"},
        {"", {}, "In general\n"},
        {"", {from_vokra(2, "Hello"), from_user(3, "Hi")}, "In general\nHello"},
        {"com.vokra.vokra-old-fx", {from_user(1, "Gone")}, "Old FX\nGone"},
    };
    for (const Case& c : cases) {
        const TesterThread t{1, c.about, created, false, c.messages};
        EXPECT_EQ(thread_label(products, t), c.label);
    }
}

TEST(FitWindowTest, TheUsersSizeAndPlaceSmallerAndMovedOnlyWhereTheAreaAsksIt) {
    const WindowBox main{0, 0, 1040, 640};
    const WindowBox area{8, 8, 1024, 561};
    const WindowBox least{8, 8, 544, 401};
    const auto placed = [](float x, float y, float width, float height) {
        WindowPlace place;
        place.width = width;
        place.height = height;
        place.at = std::pair(x, y);
        return place;
    };
    struct Case {
        const char* what;
        WindowPlace place;
        WindowBox area;
        WindowBox shown;
    };
    const Case cases[] = {
        {"at first: 720 x 470, centred", WindowPlace{}, area, {160, 85, 720, 470}},
        {"centred in a main window too small for it", WindowPlace{}, least, {8, 8, 544, 401}},
        {"where the user put it", placed(60, 35, 600, 410), area, {60, 35, 600, 410}},
        {"moved in at the right and bottom",
         placed(700, 400, 600, 410),
         area,
         {432, 159, 600, 410}},
        {"moved in at the left and top", placed(-50, -3, 600, 410), area, {8, 8, 600, 410}},
        {"smaller in the least main window", placed(60, 35, 600, 410), least, {8, 8, 544, 401}},
        {"whole points", placed(60.6f, 35.2f, 600.7f, 410.5f), area, {60, 35, 600, 410}},
    };
    for (const Case& c : cases) EXPECT_EQ(fit_window(c.place, c.area, main), c.shown) << c.what;
}

TEST(AboutOptionsTest, InGeneralAndTheDaxelComeFirstThenTheProductsInTheirOrder) {
    using Options = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(about_options({}), (Options{{"", "In general"}, {"daxel", "Vokra Daxel"}}));
    EXPECT_EQ(about_options({{"com.vokra.zeta", "Zeta"}, {"com.vokra.alpha", "Alpha"}}),
              (Options{{"", "In general"},
                       {"daxel", "Vokra Daxel"},
                       {"com.vokra.zeta", "Vokra Zeta"},
                       {"com.vokra.alpha", "Vokra Alpha"}}));
}

TEST(ContextRowsTest, EmptyValuesAreLeftOutAndNothingInstalledIsSaid) {
    using vokra_daxel_protocol::feedback::InstalledProduct;
    Context full = gui_context({{"com.vokra.basso", "1.2.0"}, {"com.vokra.vokra-tape-eq", "2.0.0"}},
                               {Format::Clap, Format::Vst3}, "the state can't be written");
    const std::string daxel =
        std::string("Vokra Daxel: ") + std::string(program_version) + " on macos-universal";
    EXPECT_EQ(context_rows(full),
              (std::vector<std::string>{daxel, "System: macos", "Plugin formats: CLAP, VST3",
                                        "Installed: Basso 1.2.0, Tape EQ 2.0.0",
                                        "The last problem shown: the state can't be written"}));
    const Context bare = gui_context({}, {}, std::nullopt);
    EXPECT_EQ(context_rows(bare),
              (std::vector<std::string>{daxel, "System: macos", "Installed: nothing yet"}));
    Context odd = bare;
    odd.os.clear();
    odd.last_problem = "";
    EXPECT_EQ(context_rows(odd), (std::vector<std::string>{daxel, "Installed: nothing yet"}));
}

}  // namespace
}  // namespace vokra_daxel::gui::testing

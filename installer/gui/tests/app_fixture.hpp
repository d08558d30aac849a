#pragma once
// The window's App in a headless ImGui context (the kit applied, no window, no GPU), its
// channels held by the test in place of the workers, its clocks set by the test. Frames are laid
// out and rendered with the frame driver as the window does; what they drew is read back from
// the draw data (texts with their place and colour).
//
//   HeadlessApp window;
//   window.worker.send(Event{Event::Busy{"Installing Vokra Basso…", {}}});
//   window.frame();
//   ASSERT_NE(window.text("Installing Vokra Basso…"), nullptr);
//   window.click_text("Try again");
//   EXPECT_EQ(window.sent_commands().size(), 1u);

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "installer/gui/app.hpp"
#include "ui/drawn_text.hpp"
#include "ui/tests/headless.hpp"

namespace vokra_daxel::gui::testing {

using vokra_ui::DrawnText;

class HeadlessApp {
public:
    // A window of the display size; remove_at_start as the program would pass it. The product
    // pictures are in the atlas, as create_app puts them there.
    explicit HeadlessApp(bool remove_at_start = false, ImVec2 display = {1040, 640});

    // Lays out and renders one frame with the mouse where it was; the texts it drew.
    const std::vector<DrawnText>& frame();
    // The same with the mouse at a point, its left button down or up.
    const std::vector<DrawnText>& frame_with_mouse(ImVec2 at, bool down);
    // Clicks at a point: a frame hovering it, one pressing, one releasing (the click lands in
    // the last one).
    void click(ImVec2 at);
    // Clicks the centre of a text the last frame drew; false (and no click) when it drew none.
    bool click_text(std::string_view text);
    // Types the characters into the widget that has the keyboard (click a field first), in one
    // frame.
    const std::vector<DrawnText>& type(std::string_view characters);

    // The texts of the last frame, and the first one that is exactly the text (or null).
    const std::vector<DrawnText>& texts() const { return texts_; }
    const DrawnText* text(std::string_view text) const;
    // The last frame's draw data.
    ImDrawData* draw_data() const { return draw_data_; }
    // Seconds after which the last frame asked to be drawn again; none when it asked nothing.
    std::optional<double> repaint_after() { return ui_.driver().repaint_after(); }
    // The frame driver: whether the last frame discarded a pass, and why.
    const vokra_ui::FrameDriver& driver() { return ui_.driver(); }
    ImGuiContext* context() const { return ui_.context(); }

    // What the App sent its workers since the last look.
    std::vector<Command> sent_commands();
    std::vector<FeedbackRequest> sent_requests();
    // The background worker ends: its events stop and commands can no longer reach it.
    void end_worker();

private:
    vokra_ui::testing::Headless ui_;
    std::pair<Sender<Command>, Receiver<Command>> commands_ = make_channel<Command>();
    std::optional<Receiver<Command>> commands_in_{std::move(commands_.second)};
    std::pair<Sender<Event>, Receiver<Event>> events_ = make_channel<Event>();
    std::pair<Sender<FeedbackRequest>, Receiver<FeedbackRequest>> requests_ =
        make_channel<FeedbackRequest>();
    std::pair<Sender<FeedbackResult>, Receiver<FeedbackResult>> results_ =
        make_channel<FeedbackResult>();
    std::vector<DrawnText> texts_;
    ImDrawData* draw_data_ = nullptr;

public:
    // The worker's ends: what a test sends as the background worker and the feedback worker
    // (reset them to end that worker).
    std::optional<Sender<Event>> worker{std::move(events_.first)};
    std::optional<Sender<FeedbackResult>> feedback_worker{std::move(results_.first)};
    // The App's clocks.
    SteadyClock::time_point now = SteadyClock::time_point(std::chrono::hours(1000));
    WallClock::time_point wall_now = WallClock::time_point(std::chrono::seconds(1'700'000'000));
    App app;
};

// A View as the worker sends it once the index is loaded and the formats are chosen: the main
// list.
View main_list_view();

// A plug-in's card as the main list shows one not installed yet.
Card card(std::string id, std::string name);

}  // namespace vokra_daxel::gui::testing

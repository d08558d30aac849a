/*
 * Builds the App on a headless ImGui context wired to channel ends the test holds, then drives
 * frames through the headless driver and reads back the drawn texts after each one. Every frame
 * call replaces the stored draw data and text list, so text lookups and click_text see only the
 * latest frame. Commands are drained from the receiver the fixture kept; after end_worker there is
 * none, so sent_commands returns empty.
 */
#include "installer/gui/tests/app_fixture.hpp"

#include <string>

#include "installer/gui/product_icons.hpp"
#include "ui/atlas.hpp"
#include "ui/frame_driver.hpp"

namespace vokra_daxel::gui::testing {

// Members initialise in declaration order, so ui_ and every channel exist before app takes its
// ends; the order written in this list doesn't change that.
HeadlessApp::HeadlessApp(bool remove_at_start, ImVec2 display)
    : ui_(display),
      app(ui_.context(), std::move(commands_.first), std::move(events_.second),
          FeedbackWindow(std::move(requests_.first), std::move(results_.second)), remove_at_start) {
    // The App's clocks read the fixture's fields on each call, so a test moves time just by
    // assigning now or wall_now.
    app.now = [this] { return now; };
    app.wall_now = [this] { return wall_now; };
    add_product_icons(app);
    vokra_ui::build_font_atlas(ui_.context());
}

const std::vector<DrawnText>& HeadlessApp::frame() {
    draw_data_ = ui_.frame([&] { show_frame(app); });
    texts_ = vokra_ui::drawn_texts(draw_data_);
    return texts_;
}

const std::vector<DrawnText>& HeadlessApp::frame_with_mouse(ImVec2 at, bool down) {
    draw_data_ = ui_.frame_with_mouse(at, down, [&] { show_frame(app); });
    texts_ = vokra_ui::drawn_texts(draw_data_);
    return texts_;
}

void HeadlessApp::click(ImVec2 at) {
    frame_with_mouse(at, false);
    frame_with_mouse(at, true);
    frame_with_mouse(at, false);
}

bool HeadlessApp::click_text(std::string_view wanted) {
    const DrawnText* found = text(wanted);
    if (found == nullptr) return false;
    click(found->centre());
    return true;
}

const std::vector<DrawnText>& HeadlessApp::type(std::string_view characters) {
    // AddInputCharactersUTF8 acts on the current context, so the fixture's is made current first;
    // the characters are consumed by the frame that follows.
    ImGui::SetCurrentContext(ui_.context());
    ImGui::GetIO().AddInputCharactersUTF8(std::string(characters).c_str());
    return frame();
}

const DrawnText* HeadlessApp::text(std::string_view wanted) const {
    return vokra_ui::find_text(texts_, wanted);
}

std::vector<Command> HeadlessApp::sent_commands() {
    std::vector<Command> sent;
    if (!commands_in_) return sent;
    while (auto command = commands_in_->try_receive()) sent.push_back(std::move(*command));
    return sent;
}

void HeadlessApp::end_worker() {
    worker.reset();
    commands_in_.reset();
}

std::vector<FeedbackRequest> HeadlessApp::sent_requests() {
    std::vector<FeedbackRequest> sent;
    while (auto request = requests_.second.try_receive()) sent.push_back(std::move(*request));
    return sent;
}

View main_list_view() {
    View view;
    view.formats = {Format::Clap, Format::Vst3};
    view.install_id = "0123456789abcdef0123456789abcdef";
    view.started = true;
    view.index_loaded = true;
    view.formats_chosen = true;
    return view;
}

Card card(std::string id, std::string name) {
    Card made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.kind = vokra_daxel_index::Kind::Plugin;
    made.state = RowState::Available;
    return made;
}

}  // namespace vokra_daxel::gui::testing

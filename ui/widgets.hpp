#pragma once
// The kit's buttons, frames and fields. Dear ImGui has one colour slot where the kit's visuals
// have one per widget state, so these draw each state's own fill, border and text colour.
// All run inside a window of the current pass.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <imgui.h>

#include "ui/palette.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace vokra_ui {

// How a kit button looks beyond its label.
struct ButtonLook {
    std::optional<Rgba> fill;   // the fill in every state; none: the theme's fill of the state
    ImVec2 min_size{0, 0};      // points
    bool selected = false;      // the selection look (fill and outline)
    bool frame_at_rest = true;  // false: no frame unless hovered, pressed or selected
    ImVec2 text_align{0.5f, 0.5f};
    bool wrap = false;  // the label wraps at the button's width (min_size.x or the available
                        // width, whichever is larger) instead of widening it
};

// A button with a styled label; true when clicked in this pass. Disabled inside a disabled
// region (drawn dimmed, never clicked). Its id is made from the whole label on the id stack
// (push an id for buttons of the same label); the label is shown whole, "##" included.
bool button(const StyledText& label, const ButtonLook& look = {});

// A plain button: the label in the "button" text style, in the foreground colour of its state.
bool plain_button(std::string_view label, ImVec2 min_size = {0, 0});

// A framed button that shows the selection look when selected and its frame only when
// selected, hovered or pressed; its label stands at the left.
bool selectable_button(const StyledText& label, bool selected);

// The primary button: the label in HEADING in Palette.background on Palette.accent in every
// state, at least 120 x 36 points; dimmed and never clicked when not enabled.
bool primary_button(const Palette& palette, std::string_view label, bool enabled);

// The secondary button: the label in BODY in Palette.text with the theme's fills, at least 30
// points high and as wide as its label.
bool secondary_button(const Palette& palette, std::string_view label);

// A check box with a styled label; true when the click changed the value.
bool checkbox(const StyledText& label, bool& value);

// A one-line text field with a hint shown while empty, on the text-field ground; width in points
// (0: the available width).
bool text_field(const char* id, std::string& text, std::string_view hint, float width = 0);

// A multi-line text field of a number of rows with a hint shown while empty.
bool text_area(const char* id, std::string& text, std::string_view hint, int rows, float width = 0);

// A combo box showing a styled text, width in points (0: the available width); its frame takes
// the open look while its list is open. After a true result lay out the entries (for example
// selectable_entry) and call end_combo().
bool begin_combo(const char* id, const StyledText& shown, float width = 0);
void end_combo();

// An entry of a combo box's list as wide as the list, drawn selected when it is the current
// choice; true when chosen in this pass, which closes the list.
bool selectable_entry(const StyledText& label, bool selected);

// Spaces on the four sides of a frame's content, in points.
struct Margins {
    float left = 0, right = 0, top = 0, bottom = 0;
    static constexpr Margins same(float m) { return {m, m, m, m}; }
    static constexpr Margins symmetric(float x, float y) { return {x, x, y, y}; }
};

// A frame around content: fill, outline, corner radius and inner margin; no shadow, no outer
// margin.
struct FrameLook {
    Margins inner;
    float rounding = 0;
    std::optional<Rgba> fill;
    Rgba outline;
    float outline_width = 1.0f;
    bool full_width = false;  // the frame takes the whole available width, not only its content's
};

// Lays out the content inside a frame: the content sees the available width less the margins,
// and the frame is as large as the content plus the margins. The frame counts as one item.
class FrameScope {
public:
    explicit FrameScope(const FrameLook& look);
    ~FrameScope();
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    FrameLook look_;
    ImDrawListSplitter splitter_;
    ImDrawList* draw_list_;
    ImVec2 start_;
    float work_max_x_;
    float content_max_x_;
};

// Draws the content inside a frame; gives back what the content gives.
template <typename Content>
decltype(auto) frame(const FrameLook& look, Content&& content) {
    FrameScope scope(look);
    return content();
}

// The frame of cards and dialogs: inner margin 18, corner radius 10, the fill, a 1-point outline.
template <typename Content>
decltype(auto) card_frame(Rgba fill, Rgba outline, Content&& content) {
    return frame(FrameLook{Margins::same(18), 10, fill, outline, 1.0f},
                 std::forward<Content>(content));
}

// A section under a title with an arrow; a click on the title opens or closes it. It is closed
// at first and its state is kept in the window under the id. While open() its body is laid out,
// indented to the title's text, until the scope ends.
class CollapsingSection {
public:
    CollapsingSection(const char* id, const StyledText& title);
    ~CollapsingSection();
    CollapsingSection(const CollapsingSection&) = delete;
    CollapsingSection& operator=(const CollapsingSection&) = delete;

    bool open() const { return open_; }

private:
    bool open_ = false;
    float indent_ = 0;
};

// A spinning arc in the text colour, as tall as a line of text unless a size is given; asks
// for repaints while shown.
void spinner(float size = 0);

// How long the mouse rests on an item before its tooltip shows, in seconds.
inline constexpr float tooltip_delay = 0.5f;

// Shows the text in a floating box by the mouse, wrapped at 600 points, once the mouse has rested
// on the last item for tooltip_delay (asking for the frame that shows it); a disabled item
// shows none, and an item pressed none until the mouse has left it. The last item stays the one
// the tooltip is for.
void tooltip(const StyledText& text);

// A bar `width` points wide and a line of text high, filled from the left to the fraction
// (clamped to 0..1) in the selection colour on the text-field ground, with the text centred on it.
void progress_bar(float fraction, float width, const StyledText& text);

// A region drawn dimmed whose widgets ignore the mouse and keyboard while disabled.
class Disabled {
public:
    explicit Disabled(bool disabled) { ImGui::BeginDisabled(disabled); }
    ~Disabled() { ImGui::EndDisabled(); }
    Disabled(const Disabled&) = delete;
    Disabled& operator=(const Disabled&) = delete;
};

}  // namespace vokra_ui

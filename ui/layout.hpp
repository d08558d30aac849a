#pragma once
// The layout pieces Dear ImGui 1.86 lacks: panels at the top and bottom of the window with a
// central area between them, rows laid out either way with their items centred vertically,
// windows anchored to a corner, and scroll areas of at most a given height. Each is a scope:
// the content is laid out between its construction and its end.
//
// Sizes that are known only once the content is laid out (a panel's height, the widths of the
// items of a right-to-left row, a scroll area's content) are kept from the pass before; when
// they change, the pass is discarded and laid out again (frame_driver.hpp), so what is shown
// is laid out with the sizes it has.

#include <optional>

#include <imgui.h>

namespace vokra_ui {

enum class PanelSide : unsigned char { Top, Bottom, Central };

// A panel across the window's free area: Top and Bottom take the height of their content and
// leave the rest free, Central fills what is left. Panels are drawn in the window fill with a
// separating line; draw the top and bottom panels before the central one.
class Panel {
public:
    Panel(const char* id, PanelSide side);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

private:
    PanelSide side_;
    ImGuiID height_key_;
    float height_;
};

// Moves the next item the points further down: at the top of a region it starts that far below
// the top, after an item that far below the item spacing that follows it.
void vertical_space(float points);

enum class Direction : unsigned char { LeftToRight, RightToLeft };

// One row of items, each started by item(), centred vertically on the row; texts in it are not
// wrapped. Right to left, the first item stands at the right edge of the available width and
// the others follow leftward.
class Row {
public:
    explicit Row(const char* id, Direction direction = Direction::LeftToRight, float spacing = -1);
    ~Row();
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    // Starts the next item; everything drawn until the next call is one item.
    void item();
    // Leaves an empty space in the row's direction.
    void space(float points);

private:
    void finish_item();
    ImGuiID key(int index, int part) const;

    ImGuiID id_;
    Direction direction_;
    float spacing_;
    ImVec2 origin_;
    float right_;
    float x_;
    float height_;
    float measured_height_ = 0;
    float item_x_ = 0;
    int index_ = 0;
    bool in_item_ = false;
    bool changed_ = false;
};

// A region exactly `width` points wide, from the cursor: texts wrap at its right edge, items
// that take the available width stop there, and it counts as that wide however narrow its
// content.
class Width {
public:
    explicit Width(float width);
    ~Width();
    Width(const Width&) = delete;
    Width& operator=(const Width&) = delete;

private:
    float work_max_x_;
    float content_max_x_;
    float right_;
};

enum class Corner : unsigned char { LeftTop, RightTop, LeftBottom, RightBottom };

// A floating window whose corner stays at the same corner of the display, moved by the offset
// (negative x goes left, negative y up). The content is laid out while visible(). A window that
// takes the size of its content (ImGuiWindowFlags_AlwaysAutoResize) is laid out again when its
// content changed size, so it is shown at its size.
class AnchoredWindow {
public:
    AnchoredWindow(const char* title, Corner corner, ImVec2 offset, bool* open = nullptr,
                   ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize |
                                            ImGuiWindowFlags_NoCollapse);
    ~AnchoredWindow();
    AnchoredWindow(const AnchoredWindow&) = delete;
    AnchoredWindow& operator=(const AnchoredWindow&) = delete;

    bool visible() const { return visible_; }

private:
    bool visible_;
};

// A vertical scroll area as tall as its content but at most max_height; width 0 takes the
// available width. Sticking to the bottom, an area scrolled to its end stays there when its
// content grows and when it grows lower or taller itself; it opens at its end each time it is
// shown after a frame without it.
class ScrollArea {
public:
    ScrollArea(const char* id, float max_height, bool stick_to_bottom = false, float width = 0);
    ~ScrollArea();
    ScrollArea(const ScrollArea&) = delete;
    ScrollArea& operator=(const ScrollArea&) = delete;

private:
    ImGuiID content_key_;
    ImGuiID at_end_key_;  // whether the pass before left it at its end
    ImGuiID scroll_key_;  // where the pass before left it to be
    ImGuiID pass_key_;    // the last pass that showed it
    float max_height_;
    bool stick_to_bottom_;
    bool stuck_ = false;
    float shown_content_ = 0;
};

}  // namespace vokra_ui

/*
 * Lays out panels, rows, fixed-width groups, anchored windows and scroll areas as scoped objects
 * whose destructors measure what was drawn. When a measure differs from the stored one by more
 * than settle, it is saved and request_discard lays the frame out again with the new size. Panels
 * share the kit's free area for the current pass: bars shrink it in construction order and the
 * central panel takes the rest. Panel heights live in the kit's store; rows and scroll areas store
 * their sizes in the window's state storage under ids hashed from their own id.
 */
#include "ui/layout.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "ui/frame_driver.hpp"
#include "ui/kit_data.hpp"
#include "ui/theme.hpp"

namespace vokra_ui {

namespace {

constexpr ImGuiWindowFlags panel_flags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
    ImGuiWindowFlags_NoFocusOnAppearing;
const ImVec2 bar_padding(8, 2);
const ImVec2 central_padding(8, 8);
// A tolerance against sub-pixel differences, which would otherwise ask for a new layout pass
// forever.
constexpr float settle = 0.5f;  // sizes closer than this are the same

// The area the panels left free in this pass: the whole work area at the first panel.
KitData& free_area() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    KitData& kit = kit_data(context);
    // FrameCount grows at every NewFrame, so a second pass also starts from the whole work area.
    if (kit.free_area_frame != context->FrameCount) {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        kit.free_area_frame = context->FrameCount;
        kit.free_min = viewport->WorkPos;
        kit.free_max = ImVec2(viewport->WorkPos.x + viewport->WorkSize.x,
                              viewport->WorkPos.y + viewport->WorkSize.y);
    }
    return kit;
}

}  // namespace

Panel::Panel(const char* id, PanelSide side) : side_(side) {
    KitData& kit = free_area();
    const ImVec2 padding = side == PanelSide::Central ? central_padding : bar_padding;
    // Seeded with a fixed hash so panel heights do not collide with other keys of the kit's store.
    height_key_ = ImHashStr(id, 0, ImHashStr("vokra-ui-panel-height"));
    // First use: the frame height plus vertical padding on both sides, e.g. 20 + 2 * 2 = 24 for a
    // bar.
    height_ = kit.values.GetFloat(height_key_, ImGui::GetFrameHeight() + padding.y * 2);
    ImVec2 pos = kit.free_min;
    ImVec2 size(kit.free_max.x - kit.free_min.x, height_);
    if (side == PanelSide::Bottom) pos.y = kit.free_max.y - height_;
    // The central panel fills the height left, never less than zero.
    if (side == PanelSide::Central) size.y = std::max(0.0f, kit.free_max.y - kit.free_min.y);
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(id, nullptr, panel_flags);
    // The pushed style applies only to this Begin; popping it here leaves the panel's contents in
    // the normal style.
    ImGui::PopStyleVar(3);
    if (side == PanelSide::Central) return;
    // The line between a bar and the central area.
    const float y = side == PanelSide::Top ? pos.y + size.y - 0.5f : pos.y + 0.5f;
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    // The line lies on the window's edge, which the window's own clip rectangle would cut.
    draw_list->PushClipRectFullScreen();
    draw_list->AddLine(ImVec2(pos.x, y), ImVec2(pos.x + size.x, y),
                       ImGui::GetColorU32(theme::visuals(ImGui::GetCurrentContext())
                                              .widget(WidgetState::NonInteractive)
                                              .border.packed()));
    draw_list->PopClipRect();
}

Panel::~Panel() {
    KitData& kit = kit_data(ImGui::GetCurrentContext());
    if (side_ != PanelSide::Central) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        // The content's bottom relative to the window's top, plus the bottom padding.
        const float measured = window->DC.CursorMaxPos.y - window->Pos.y + window->WindowPadding.y;
        if (std::fabs(measured - height_) > settle) {
            kit.values.SetFloat(height_key_, measured);
            // The new height is used from the next pass; this pass keeps height_ so the free area
            // stays consistent.
            request_discard("a panel takes the height of its content");
        }
    }
    ImGui::End();
    if (side_ == PanelSide::Top)
        kit.free_min.y = std::min(kit.free_max.y, kit.free_min.y + height_);
    if (side_ == PanelSide::Bottom)
        kit.free_max.y = std::max(kit.free_min.y, kit.free_max.y - height_);
    // The central panel uses up the rest, so any panel made after it gets zero height.
    if (side_ == PanelSide::Central) kit.free_min.y = kit.free_max.y;
}

void vertical_space(float points) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    if (points >= spacing) {
        // Example: spacing 4 and 10 points give a 6-point item, which with its spacing makes a
        // 10-point gap. Smaller amounts just move the cursor, adding no spacing.
        ImGui::Dummy(ImVec2(0, points - spacing));  // the item itself adds the spacing
    } else if (points > 0) {
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points);
    }
}

Row::Row(const char* id, Direction direction, float spacing)
    : id_(ImGui::GetID(id)),
      direction_(direction),
      spacing_(spacing < 0 ? ImGui::GetStyle().ItemSpacing.x : spacing) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    origin_ = window->DC.CursorPos;
    right_ = origin_.x + std::max(0.0f, ImGui::GetContentRegionAvail().x);
    x_ = direction_ == Direction::LeftToRight ? origin_.x : right_;
    // Index -1 holds the row's height; items use indices from 0 with part 0 for width and 1 for
    // height.
    height_ = ImGui::GetStateStorage()->GetFloat(key(-1, 0), ImGui::GetFrameHeight());
}

ImGuiID Row::key(int index, int part) const {
    const int value[2] = {index, part};
    return ImHashData(value, sizeof value, id_);
}

void Row::item() {
    finish_item();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // Sizes measured in the last pass; 0 for an item never measured.
    const float width = storage->GetFloat(key(index_, 0), 0);
    const float height = storage->GetFloat(key(index_, 1), 0);
    // Right to left, x_ is the right edge and the item goes its last width to the left of it.
    item_x_ = direction_ == Direction::LeftToRight ? x_ : x_ - width;
    // Centred vertically and floored: a row 24 high with an item 15 high gives an offset of 4.
    const float y = origin_.y + std::max(0.0f, std::floor((height_ - height) / 2));
    ImGui::SetCursorScreenPos(ImVec2(item_x_, y));
    ImGui::BeginGroup();
    // Widgets read rows_open to keep texts in a row to one line.
    ++kit_data(ImGui::GetCurrentContext()).rows_open;  // texts in a row keep to one line
    in_item_ = true;
}

void Row::finish_item() {
    if (!in_item_) return;
    in_item_ = false;
    --kit_data(ImGui::GetCurrentContext()).rows_open;
    ImGui::EndGroup();
    const ImVec2 size = ImGui::GetItemRectSize();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (std::fabs(storage->GetFloat(key(index_, 0), 0) - size.x) > settle ||
        std::fabs(storage->GetFloat(key(index_, 1), 0) - size.y) > settle) {
        storage->SetFloat(key(index_, 0), size.x);
        storage->SetFloat(key(index_, 1), size.y);
        changed_ = true;
    }
    measured_height_ = std::max(measured_height_, size.y);
    // Example left to right: an item at 10 that is 30 wide, with spacing 8, gives the next x 48.
    x_ = direction_ == Direction::LeftToRight ? item_x_ + size.x + spacing_ : item_x_ - spacing_;
    ++index_;
}

void Row::space(float points) {
    finish_item();
    x_ += direction_ == Direction::LeftToRight ? points : -points;
}

Row::~Row() {
    finish_item();
    if (std::fabs(measured_height_ - height_) > settle) {
        ImGui::GetStateStorage()->SetFloat(key(-1, 0), measured_height_);
        changed_ = true;
    }
    // Left to right, the width ends at the last item, dropping the trailing spacing; right to
    // left, the row spans up to its right edge.
    const float width = direction_ == Direction::LeftToRight
                            ? std::max(0.0f, x_ - spacing_ - origin_.x)
                            : right_ - origin_.x;
    // Back to the origin, so the Dummy reserves the whole row and following items go below it.
    ImGui::SetCursorScreenPos(origin_);
    ImGui::Dummy(ImVec2(width, std::max(height_, measured_height_)));
    if (changed_) request_discard("a row lays its items out anew");
}

Width::Width(float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    work_max_x_ = window->WorkRect.Max.x;
    content_max_x_ = window->ContentRegionRect.Max.x;
    right_ = window->DC.CursorPos.x + std::max(0.0f, width);
    ImGui::BeginGroup();
    // Narrowing the work and content rectangles makes widgets that fill the available width stop
    // at right_. The destructor puts both back.
    window->WorkRect.Max.x = right_;
    window->ContentRegionRect.Max.x = right_;
}

Width::~Width() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The group reports at least the full width, even when its content is narrower.
    window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, right_);
    ImGui::EndGroup();
    window->WorkRect.Max.x = work_max_x_;
    window->ContentRegionRect.Max.x = content_max_x_;
}

AnchoredWindow::AnchoredWindow(const char* title, Corner corner, ImVec2 offset, bool* open,
                               ImGuiWindowFlags flags) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const bool right = corner == Corner::RightTop || corner == Corner::RightBottom;
    const bool bottom = corner == Corner::LeftBottom || corner == Corner::RightBottom;
    // Example: RightBottom with offset (-10, -10) gives a point 10 in from the work area's
    // bottom-right corner. The pivot (1, 1) puts the window's own bottom-right corner there.
    const ImVec2 at(viewport->WorkPos.x + (right ? viewport->WorkSize.x : 0) + offset.x,
                    viewport->WorkPos.y + (bottom ? viewport->WorkSize.y : 0) + offset.y);
    ImGui::SetNextWindowPos(at, ImGuiCond_Always,
                            ImVec2(right ? 1.0f : 0.0f, bottom ? 1.0f : 0.0f));
    // visible_ may be false, but End is always called in the destructor, as Dear ImGui requires
    // after every Begin.
    visible_ = ImGui::Begin(title, open,
                            flags | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
}

AnchoredWindow::~AnchoredWindow() {
    // A window that takes the size of its content is sized from the pass before: when its
    // content changed size, this pass is laid out again at the new size.
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (visible_ && (window->Flags & ImGuiWindowFlags_AlwaysAutoResize)) {
        const ImVec2 end(std::max(window->DC.CursorMaxPos.x, window->DC.IdealMaxPos.x),
                         std::max(window->DC.CursorMaxPos.y, window->DC.IdealMaxPos.y));
        const float width = std::floor(end.x - window->DC.CursorStartPos.x);
        const float height = std::floor(end.y - window->DC.CursorStartPos.y);
        // Dear ImGui sized this pass from ContentSizeIdeal, so a different measure means the
        // window was drawn at a stale size.
        if (std::fabs(width - window->ContentSizeIdeal.x) > settle ||
            std::fabs(height - window->ContentSizeIdeal.y) > settle)
            request_discard("an anchored window takes the size of its content");
    }
    ImGui::End();
}

ScrollArea::ScrollArea(const char* id, float max_height, bool stick_to_bottom, float width)
    : max_height_(max_height), stick_to_bottom_(stick_to_bottom) {
    const ImGuiID area = ImGui::GetID(id);
    // Hashed with the area's id as seed; they live in the storage of the window that holds the
    // area, which is current before BeginChild.
    content_key_ = ImHashStr("content", 0, area);
    at_end_key_ = ImHashStr("at end", 0, area);
    scroll_key_ = ImHashStr("scroll", 0, area);
    pass_key_ = ImHashStr("pass", 0, area);
    const ImGuiStorage* storage = ImGui::GetStateStorage();
    shown_content_ = storage->GetFloat(content_key_, -1);
    // True only when the area was drawn in the pass just before; a second pass counts its first
    // pass, since each NewFrame advances the count.
    const bool shown_before = storage->GetInt(pass_key_, -1) == ImGui::GetFrameCount() - 1;
    const bool was_at_end = storage->GetBool(at_end_key_, true);
    const float left_at = storage->GetFloat(scroll_key_, 0);
    // The last pass's content height capped at the maximum, or the maximum when unknown. At least
    // 1, since a zero size makes BeginChild fill the available space.
    const float height = shown_content_ < 0 ? max_height : std::min(max_height, shown_content_);
    ImGui::BeginChild(area, ImVec2(width, std::max(1.0f, height)), false);
    const ImGuiWindow* child = ImGui::GetCurrentWindow();
    // Whether it is at its end is decided before it changed size (when its height changes, so
    // does the end): as the pass before left it, unless the reader has scrolled it since.
    // Shown anew, it is at its end.
    if (!shown_before) {
        stuck_ = true;
    } else if (std::fabs(child->Scroll.y - left_at) > settle) {
        // Scrolled by the reader since the last pass: at the end only when within settle of the
        // largest scroll.
        stuck_ = child->Scroll.y >= child->ScrollMax.y - settle;
    } else {
        stuck_ = was_at_end;
    }
}

ScrollArea::~ScrollArea() {
    ImGuiWindow* child = ImGui::GetCurrentWindow();
    // The content height of this pass, without padding.
    const float content = child->DC.CursorMaxPos.y - child->DC.CursorStartPos.y;
    bool again = false;
    if (std::fabs(content - shown_content_) > settle) {
        child->ParentWindow->DC.StateStorage->SetFloat(content_key_, content);
        const float shown =
            shown_content_ < 0 ? max_height_ : std::min(max_height_, shown_content_);
        // Relaid only when the shown height changes. Example: max 200 with content going from 300
        // to 350 shows 200 both times, so no new pass.
        again = std::fabs(std::min(max_height_, content) - shown) > settle;
    }
    // Dear ImGui decides on the scroll bar from the area's height in the pass before: one that
    // has grown with its content may show a scroll bar it no longer needs until laid out again.
    if (child->ScrollbarY && content + child->WindowPadding.y * 2 <= child->Size.y + settle)
        again = true;
    const float visible = child->InnerRect.GetHeight();
    // The scroll offset that shows the last line: content plus both paddings minus the visible
    // inner height.
    const float end = std::max(0.0f, content + child->WindowPadding.y * 2 - visible);
    float left_at = child->Scroll.y;
    if (stick_to_bottom_ && stuck_ && std::fabs(child->Scroll.y - end) > settle) {
        ImGui::SetScrollY(child, end);
        left_at = end;
        again = true;
    }
    ImGuiStorage* storage = child->ParentWindow->DC.StateStorage;
    // Stays at the end while it sticks, or when the scroll left it there.
    storage->SetBool(at_end_key_, (stick_to_bottom_ && stuck_) || left_at >= end - settle);
    storage->SetFloat(scroll_key_, left_at);
    // Records this pass for the next pass's shown_before test.
    storage->SetInt(pass_key_, ImGui::GetFrameCount());
    ImGui::EndChild();
    if (again) request_discard("a scroll area follows its content");
}

}  // namespace vokra_ui

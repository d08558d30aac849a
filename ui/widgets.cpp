/*
 * Draws the kit's widgets on Dear ImGui's internals so that each widget state gets the theme's own
 * fill, border and text colour. Buttons are laid out, hit-tested and painted by hand. Fields,
 * check boxes and combos call Dear ImGui's widgets with pushed colours and then redraw the border
 * in the state's colour. Text fields record in the context's kit data which field is being typed
 * in and the text it last gave back, so a change the program makes can be put into Dear ImGui's
 * editing copy before the next InputTextEx call. FrameScope paints a background whose size is
 * known only after its content, and the spinner and tooltip ask for repaints so that a window
 * drawn only on events still animates and shows delayed tooltips.
 */
#include "ui/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui_internal.h>

#include "ui/frame_driver.hpp"
#include "ui/kit_data.hpp"
#include "ui/typography.hpp"

namespace vokra_ui {

namespace {

// Going through GetColorU32 applies the style's alpha, so colours drawn straight to the draw list
// dim inside a disabled region as Dear ImGui's own colours do.
ImU32 draw_colour(Rgba colour) { return ImGui::GetColorU32(colour.packed()); }

// Active is checked first, so an item that is held keeps the active look even after the mouse
// leaves it.
WidgetState item_state() {
    if (ImGui::IsItemActive()) return WidgetState::Active;
    if (ImGui::IsItemHovered()) return WidgetState::Hovered;
    return WidgetState::Inactive;
}

// Draws a frame's border over the one Dear ImGui drew, in the colour of the state.
void outline(ImVec2 min, ImVec2 max, Rgba colour) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // With a zero border size nothing is drawn, matching Dear ImGui's own frames.
    if (style.FrameBorderSize <= 0) return;
    ImGui::GetWindowDrawList()->AddRect(min, max, draw_colour(colour), style.FrameRounding, 0,
                                        style.FrameBorderSize);
}

// The label of a button: styled, or in the foreground colour of the state.
bool draw_button(const StyledText& label, bool colour_from_state, const ButtonLook& look) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // A collapsed or clipped-out window submits no items, so the button is never clicked there.
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = window->GetID(label.text.data(), label.text.data() + label.text.size());
    // With wrap, the width is the larger of min_size.x and the available width, less both paddings
    // and at least 1: min 100, available 300, padding 8 gives 284. Without wrap, -1 tells
    // CalcTextSize and AddText not to wrap.
    const float wrap_width =
        look.wrap ? std::max(1.0f, std::max(look.min_size.x, ImGui::GetContentRegionAvail().x) -
                                       style.FramePadding.x * 2)
                  : -1.0f;
    ImVec2 label_size;
    {
        // The label is measured in its own font; the scope closes before layout, so ItemSize works
        // in the surrounding font.
        FontScope font(label.family, label.size);
        label_size = ImGui::CalcTextSize(label.text.data(), label.text.data() + label.text.size(),
                                         false, wrap_width);
    }
    // For example, a 50 x 16 label with padding 4, 3 needs 58 x 22, and a min_size of 120 x 36
    // raises it to 120 x 36.
    const ImVec2 size(std::max(label_size.x + style.FramePadding.x * 2, look.min_size.x),
                      std::max(label_size.y + style.FramePadding.y * 2, look.min_size.y));
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    // Passing FramePadding.y as the text baseline keeps text on the same line aligned with the
    // label.
    ImGui::ItemSize(size, style.FramePadding.y);
    // A clipped item is neither interactive nor drawn.
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    // Active needs both held and hovered, so a press dragged off the button shows the inactive
    // look.
    const WidgetState state = held && hovered ? WidgetState::Active
                              : hovered       ? WidgetState::Hovered
                                              : WidgetState::Inactive;
    const Visuals& visuals = theme::visuals(ImGui::GetCurrentContext());
    const WidgetVisuals& w = visuals.widget(state);
    // An explicit fill wins over both the state's fill and the selection fill; selection always
    // replaces the border with the selection stroke.
    Rgba fill = look.fill.value_or(w.fill);
    Rgba border = w.border;
    if (look.selected) {
        fill = look.fill.value_or(visuals.selection_fill);
        border = visuals.selection_stroke;
    }
    // With frame_at_rest false and not selected, an inactive button draws only its label.
    if (look.frame_at_rest || look.selected || state != WidgetState::Inactive) {
        ImDrawList* draw_list = window->DrawList;
        draw_list->AddRectFilled(bb.Min, bb.Max, draw_colour(fill), style.FrameRounding);
        if (style.FrameBorderSize > 0)
            draw_list->AddRect(bb.Min, bb.Max, draw_colour(border), style.FrameRounding, 0,
                               style.FrameBorderSize);
    }
    // Draws the keyboard or gamepad navigation highlight when this item has navigation focus.
    ImGui::RenderNavHighlight(bb, id);
    {
        FontScope font(label.family, label.size);
        // Pushed as the text colour so both AddText (through GetColorU32(ImGuiCol_Text)) and
        // RenderTextClippedEx use it.
        ImGui::PushStyleColor(ImGuiCol_Text,
                              (colour_from_state ? w.foreground : label.colour).packed());
        const ImVec2 inner_min(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y);
        const ImVec2 inner_max(bb.Max.x - style.FramePadding.x, bb.Max.y - style.FramePadding.y);
        // The wrapped label starts at the left edge and aligns only vertically: an inner height of
        // 40, a label height of 20 and text_align.y 0.5 put it 10 down. It is clipped to the
        // button.
        if (look.wrap) {
            const ImVec2 at(
                inner_min.x,
                inner_min.y +
                    std::max(0.0f, (inner_max.y - inner_min.y - label_size.y) * look.text_align.y));
            const ImVec4 clip(bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y);
            window->DrawList->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at,
                                      ImGui::GetColorU32(ImGuiCol_Text), label.text.data(),
                                      label.text.data() + label.text.size(), wrap_width, &clip);
        } else {
            // The non-wrapped label reuses the measured size and aligns on both axes inside the
            // padded area, clipped to the button.
            ImGui::RenderTextClippedEx(window->DrawList, inner_min, inner_max, label.text.data(),
                                       label.text.data() + label.text.size(), &label_size,
                                       look.text_align, &bb);
        }
        ImGui::PopStyleColor();
    }
    return pressed;
}

// InputTextEx calls this when the text outgrows the buffer: the string is resized to the new
// length and its new storage is handed back as the buffer.
int resize_string(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

// Dear ImGui edits a copy of the text while its field has the keyboard and writes that copy
// back over the text every pass. When the program changed the text since the field last gave it
// back, the copy takes the program's text (the caret at its end), so the change shows and stays.
void take_program_change(ImGuiID field, const std::string& text) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    KitData& kit = kit_data(&g);
    // Acts only when the field holds the keyboard, it was the one noted last pass, and the
    // program's text differs from what the field gave back; otherwise Dear ImGui's copy is already
    // current.
    if (g.ActiveId != field || kit.typing_field != field || kit.typing_text == text) return;
    ImGuiInputTextState* state = ImGui::GetInputTextState(field);
    // No editing state exists for a field that has not been activated.
    if (state == nullptr) return;
    const char* end = text.data() + text.size();
    // Both the wide and the UTF-8 copies are rewritten. The UTF-8 byte count bounds the number of
    // wide characters, so "né" (3 bytes) needs at most 3 slots plus the terminator and converts to
    // 2.
    state->TextW.resize(static_cast<int>(text.size()) + 1);
    state->CurLenW = ImTextStrFromUtf8(state->TextW.Data, state->TextW.Size, text.data(), end);
    state->TextA.resize(static_cast<int>(text.size()) + 1);
    std::memcpy(state->TextA.Data, text.c_str(), text.size() + 1);
    state->CurLenA = static_cast<int>(text.size());
    // Marks the UTF-8 copy as in step with the wide one.
    state->TextAIsValid = true;
    // The undo records point into the text it had.
    state->Stb.undostate.undo_point = 0;
    state->Stb.undostate.undo_char_point = 0;
    state->Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
    state->Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
    // Caret at the end with an empty selection, counted in wide characters.
    state->Stb.cursor = state->Stb.select_start = state->Stb.select_end = state->CurLenW;
    // Restarts the caret blink so the caret is visible at once.
    state->CursorAnimReset();
}

// Notes the text a field being typed in gave back in this pass.
void note_typing(ImGuiID field, const std::string& text) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    KitData& kit = kit_data(&g);
    // The active field records the text it gave back, for take_program_change to compare on the
    // next pass. Once it loses focus the record is dropped, so a later program change is not
    // compared against stale text.
    if (g.ActiveId == field) {
        kit.typing_field = field;
        kit.typing_text = text;
    } else if (kit.typing_field == field) {
        kit.typing_field = 0;
        kit.typing_text.clear();
    }
}

bool edit_text(const char* id, std::string& text, std::string_view hint, ImVec2 size,
               ImGuiInputTextFlags flags) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    const Visuals& visuals = theme::visuals(context);
    // The hint is copied because InputTextEx needs a null-terminated string and a string_view need
    // not be one.
    const std::string hint_text(hint);
    // All three frame grounds are the same, so the fill does not change with state; the state
    // shows only in the outline drawn below.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, visuals.extreme_background.packed());
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, visuals.extreme_background.packed());
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, visuals.extreme_background.packed());
    const std::string label = std::string("##") + id;
    const ImGuiID field = ImGui::GetID(label.c_str());
    // Runs before InputTextEx, so the copy it writes back already holds the program's text.
    take_program_change(field, text);
    // Escape leaves the field and keeps its text. Dear ImGui would put back what the field held
    // when it was entered, so the field does not see the key: it takes in this pass's characters
    // and gives its text back as usual, and is then left.
    ImGuiIO& io = ImGui::GetIO();
    // Unmapping Escape only for this call hides the key from the field; a negative mapping means
    // Escape is not mapped, and then the field is never left this way.
    const int escape_key = io.KeyMap[ImGuiKey_Escape];
    const bool leave =
        ImGui::GetActiveID() == field && escape_key >= 0 && ImGui::IsKeyPressed(escape_key, false);
    if (leave) io.KeyMap[ImGuiKey_Escape] = -1;
    // The string's own storage is the edit buffer, sized capacity + 1 for the terminator; the
    // resize callback grows it when typing goes past that.
    const bool changed = ImGui::InputTextEx(
        label.c_str(), hint_text.c_str(), text.data(), static_cast<int>(text.capacity()) + 1, size,
        flags | ImGuiInputTextFlags_CallbackResize, resize_string, &text);
    if (leave) {
        // The mapping is restored at once, so the widgets after this one still see Escape.
        io.KeyMap[ImGuiKey_Escape] = escape_key;
        // InputTextEx may already have let go of the field, for example on Enter, so the active id
        // is checked first.
        if (ImGui::GetActiveID() == field) ImGui::ClearActiveID();
    }
    ImGui::PopStyleColor(3);
    // Called after InputTextEx, so the noted text is what the field gave back in this pass.
    note_typing(field, text);
    // Focused: the selection outline; hovered: the hovered border. (A multi-line field ends
    // with its inner scrolling region as the last item, so the field is asked by its id.)
    const WidgetState state = ImGui::GetActiveID() == field ? WidgetState::Active
                              : ImGui::IsItemHovered()      ? WidgetState::Hovered
                                                            : WidgetState::Inactive;
    const Rgba border =
        state == WidgetState::Active ? visuals.selection_stroke : visuals.widget(state).border;
    // The outline covers the item's whole rectangle, over the border Dear ImGui drew.
    outline(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), border);
    return changed;
}

}  // namespace

bool button(const StyledText& label, const ButtonLook& look) {
    return draw_button(label, false, look);
}

bool plain_button(std::string_view label, ImVec2 min_size) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    // The table is read on every call, so the label follows the switch to the Inter weights that
    // the typography hook makes on the second pass.
    const TextStyleEntry& style =
        theme::style(context, theme::effective(context)).text_styles[TextStyle::Button];
    // The colour is left empty because colour_from_state makes draw_button use the state's
    // foreground.
    StyledText text{std::string(label), style.size, style.family, {}};
    ButtonLook look;
    look.min_size = min_size;
    return draw_button(text, true, look);
}

bool selectable_button(const StyledText& label, bool selected) {
    ButtonLook look;
    look.selected = selected;
    look.frame_at_rest = false;
    look.text_align = ImVec2(0.0f, 0.5f);
    return draw_button(label, false, look);
}

bool primary_button(const Palette& palette, std::string_view label, bool enabled) {
    // The disabled region lasts until the return, covering the button call.
    Disabled disabled(!enabled);
    ButtonLook look;
    look.fill = palette.accent;
    look.min_size = {120, 36};
    return button(styled_text(label, HEADING, palette.background), look);
}

bool secondary_button(const Palette& palette, std::string_view label) {
    ButtonLook look;
    look.min_size = {0, 30};
    return button(styled_text(label, BODY, palette.text), look);
}

// The font scope also sizes the box, since the box's side is the frame height in this font.
bool checkbox(const StyledText& label, bool& value) {
    FontScope font(label.family, label.size);
    ImGui::PushStyleColor(ImGuiCol_Text, label.colour.packed());
    const bool changed = ImGui::Checkbox(label.text.c_str(), &value);
    ImGui::PopStyleColor();
    const ImVec2 min = ImGui::GetItemRectMin();
    // Dear ImGui's check box is a square with sides of the frame height; the outline covers only
    // that square, not the label.
    const float box = ImGui::GetFrameHeight();
    outline(min, ImVec2(min.x + box, min.y + box),
            theme::visuals(ImGui::GetCurrentContext()).widget(item_state()).border);
    return changed;
}

bool text_field(const char* id, std::string& text, std::string_view hint, float width) {
    // -FLT_MIN stretches the field to the right edge of the window; a height of 0 gives one line.
    return edit_text(id, text, hint, ImVec2(width <= 0 ? -FLT_MIN : width, 0), 0);
}

bool text_area(const char* id, std::string& text, std::string_view hint, int rows, float width) {
    // The row count is at least 1; for example, 4 rows of 16 with padding 3 make 4 x 16 + 6 = 70.
    const float height = ImGui::GetTextLineHeight() * static_cast<float>(std::max(1, rows)) +
                         ImGui::GetStyle().FramePadding.y * 2;
    return edit_text(id, text, hint, ImVec2(width <= 0 ? -FLT_MIN : width, height),
                     ImGuiInputTextFlags_Multiline);
}

bool begin_combo(const char* id, const StyledText& shown, float width) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    const Visuals& visuals = theme::visuals(context);
    const std::string label = std::string("##") + id;
    // Hashing "##ComboPopup" with the combo's id as seed yields the popup's id, so the open state
    // is known before BeginCombo is called.
    const ImGuiID popup =
        ImHashStr("##ComboPopup", 0, ImGui::GetID(label.c_str()));  // as BeginCombo names it
    const bool open = ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None);
    // The frame's corner and its window are taken before BeginCombo moves the cursor or makes the
    // popup the current window.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGuiWindow* holder = ImGui::GetCurrentWindow();
    // In a disabled region the frame never takes the hovered look.
    const bool disabled = (context->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    ImGui::SetNextItemWidth(width <= 0 ? -FLT_MIN : width);
    // CalcItemWidth turns the width just set (-FLT_MIN included) into the pixel width BeginCombo
    // will use.
    const float frame_width = ImGui::CalcItemWidth();
    const WidgetVisuals& look = visuals.widget(open ? WidgetState::Open : WidgetState::Inactive);
    // FrameBg fills the frame and Button fills the arrow box.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, look.fill.packed());
    ImGui::PushStyleColor(ImGuiCol_Button, look.weak_fill.packed());
    bool listed = false;
    ImVec2 max;
    {
        FontScope font(shown.family, shown.size);
        // The list shows eight of the kit's entries (taller than Dear ImGui's own items) in the
        // style of the shown text before it scrolls.
        const ImGuiStyle& style = ImGui::GetStyle();
        // The list is at least as wide as the frame and at most eight entries tall: a frame height
        // with spacing of 28, a spacing of 4 and a padding of 8 give 28 x 8 - 4 + 16 = 236.
        ImGui::SetNextWindowSizeConstraints(
            ImVec2(frame_width, 0),
            ImVec2(FLT_MAX, ImGui::GetFrameHeightWithSpacing() * 8 - style.ItemSpacing.y +
                                style.WindowPadding.y * 2));
        ImGui::PushStyleColor(ImGuiCol_Text, shown.colour.packed());
        // The frame's bottom is computed inside the font scope because the frame height depends on
        // the shown font.
        max = ImVec2(min.x + frame_width, min.y + ImGui::GetFrameHeight());
        listed = ImGui::BeginCombo(label.c_str(), shown.text.c_str());
        ImGui::PopStyleColor();
    }
    ImGui::PopStyleColor(2);
    // The frame's border in its state, drawn in the window that holds it.
    const bool hovered =
        !disabled && context->HoveredWindow == holder && ImGui::IsMouseHoveringRect(min, max);
    const WidgetState state = open      ? WidgetState::Open
                              : hovered ? WidgetState::Hovered
                                        : WidgetState::Inactive;
    if (ImGui::GetStyle().FrameBorderSize > 0)
        holder->DrawList->AddRect(min, max, draw_colour(visuals.widget(state).border),
                                  ImGui::GetStyle().FrameRounding, 0,
                                  ImGui::GetStyle().FrameBorderSize);
    return listed;
}

void end_combo() { ImGui::EndCombo(); }

bool selectable_entry(const StyledText& label, bool selected) {
    ButtonLook look;
    look.selected = selected;
    look.frame_at_rest = false;
    look.text_align = ImVec2(0.0f, 0.5f);
    // The entry fills the list's width, so the whole row is clickable.
    look.min_size = ImVec2(ImGui::GetContentRegionAvail().x, 0);
    const bool chosen = draw_button(label, false, look);
    // Starts keyboard navigation on the current choice when the list opens.
    if (selected) ImGui::SetItemDefaultFocus();
    // The popup is closed only from inside one, so outside a combo the entry acts as a selectable
    // button.
    if (chosen && (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_Popup))
        ImGui::CloseCurrentPopup();
    return chosen;
}

FrameScope::FrameScope(const FrameLook& look) : look_(look) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    draw_list_ = window->DrawList;
    // The content goes to channel 1, and the background is drawn into channel 0 once its size is
    // known; merging puts channel 0 underneath.
    splitter_.Split(draw_list_, 2);
    splitter_.SetCurrentChannel(draw_list_, 1);
    start_ = window->DC.CursorPos;
    // The outer group spans the whole frame, and the inner group, opened after the margin offset,
    // measures the content alone.
    ImGui::BeginGroup();
    work_max_x_ = window->WorkRect.Max.x;
    content_max_x_ = window->ContentRegionRect.Max.x;
    // Narrowing both rectangles by the right margin makes the content see the smaller available
    // width; the saved edges are restored in the destructor.
    window->WorkRect.Max.x -= look_.inner.right;
    window->ContentRegionRect.Max.x -= look_.inner.right;
    ImGui::SetCursorScreenPos(ImVec2(start_.x + look_.inner.left, start_.y + look_.inner.top));
    ImGui::BeginGroup();
}

FrameScope::~FrameScope() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::EndGroup();
    // After the inner group ends, the last item rectangle is the content's extent.
    const ImVec2 content_max = ImGui::GetItemRectMax();
    window->WorkRect.Max.x = work_max_x_;
    window->ContentRegionRect.Max.x = content_max_x_;
    // The right edge is at least the left margin past the start, so an empty frame still spans its
    // margins: start 10, left 18, content ending at 110 and right 18 give 128.
    const float right = std::max(content_max.x, start_.x + look_.inner.left) + look_.inner.right;
    const ImVec2 end(look_.full_width ? std::max(right, work_max_x_) : right,
                     std::max(content_max.y, start_.y + look_.inner.top) + look_.inner.bottom);
    splitter_.SetCurrentChannel(draw_list_, 0);
    if (look_.fill)
        draw_list_->AddRectFilled(start_, end, draw_colour(*look_.fill), look_.rounding);
    if (look_.outline_width > 0)
        draw_list_->AddRect(start_, end, draw_colour(look_.outline), look_.rounding, 0,
                            look_.outline_width);
    splitter_.Merge(draw_list_);
    ImGui::SetCursorScreenPos(start_);
    // A dummy covering the frame from its start makes the outer group, and so the frame as one
    // item, include the margins.
    ImGui::Dummy(ImVec2(end.x - start_.x, end.y - start_.y));
    ImGui::EndGroup();
}

CollapsingSection::CollapsingSection(const char* id, const StyledText& title) {
    FontScope font(title.family, title.size);
    ImGui::PushStyleColor(ImGuiCol_Text, title.colour.packed());
    // No tree push happens on open, so no TreePop is needed; the indent is kept by hand instead.
    open_ = ImGui::TreeNodeEx(id, ImGuiTreeNodeFlags_NoTreePushOnOpen, "%s", title.text.c_str());
    ImGui::PopStyleColor();
    // The body lines up with the title's text, right of the arrow.
    indent_ = ImGui::GetFontSize() + ImGui::GetStyle().FramePadding.x * 2;
    if (open_) ImGui::Indent(indent_);
}

CollapsingSection::~CollapsingSection() {
    if (open_) ImGui::Unindent(indent_);
}

void spinner(float size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    if (size <= 0) size = ImGui::GetTextLineHeight();
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size, pos.y + size));
    ImGui::ItemSize(bb);
    // With id 0 the spinner is only laid out and clipped, never interactive.
    if (!ImGui::ItemAdd(bb, 0)) return;
    const double time = ImGui::GetTime();
    // A size of 16 gives a radius of 6; tiny sizes are clamped to a radius of 1.
    const float radius = size / 2 - 2;
    // The start angle turns once a second, while the arc's span swings with sin(time) between -240
    // and +240 degrees.
    const float start = static_cast<float>(time * 2 * IM_PI);
    const float end = start + static_cast<float>(240.0 / 180.0 * IM_PI * std::sin(time));
    ImDrawList* draw_list = window->DrawList;
    draw_list->PathArcTo(bb.GetCenter(), std::max(1.0f, radius), start, end, 20);
    draw_list->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 3.0f);
    // Asks for another frame at once, so the arc keeps turning while it is drawn.
    request_repaint(0);
}

void tooltip(const StyledText& text) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID item = ImGui::GetItemID();
    // A press puts the tooltip away until the mouse leaves the item: what the press opened is not
    // covered by it. The item pressed is kept with the window it stands in.
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    // The key is hashed on the window's id stack and the item's id is kept in the window's state
    // storage.
    const ImGuiID pressed_key = ImGui::GetID("tooltip put away by a press");
    if (item != 0 && ImGui::IsItemActive()) storage.SetInt(pressed_key, static_cast<int>(item));
    const bool put_away = item != 0 && storage.GetInt(pressed_key) == static_cast<int>(item);
    // Leaving the item clears the mark, so the next hover can show the tooltip again.
    if (!ImGui::IsItemHovered()) {
        if (put_away) storage.SetInt(pressed_key, 0);
        return;
    }
    if (put_away) return;
    // An item with an id counts the time the mouse rested on it without pressing it.
    if (item != 0 && g.HoveredId == item) {
        const float rested = g.HoveredIdNotActiveTimer;
        // Waits for the rest of the delay: after resting 0.2 s, a repaint is asked for in 0.3 s.
        if (rested < tooltip_delay) {
            request_repaint(tooltip_delay - rested);
            return;
        }
    }
    // The tooltip's own items do not become the last item of the window it stands for.
    const ImGuiLastItemData last_item = g.LastItemData;
    ImGui::BeginTooltip();
    // Dear ImGui hides a tooltip on the frame it appears (it measures it then): the frame after
    // is the one that shows it, and a window drawn only when something happens must ask for it.
    if (const ImGuiWindow* box = ImGui::GetCurrentWindow(); box->Appearing || box->Hidden)
        request_repaint(0);
    {
        FontScope font(text.family, text.size);
        ImGui::PushStyleColor(ImGuiCol_Text, text.colour.packed());
        // The wrap position is 600 points from the tooltip's cursor.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 600.0f);
        ImGui::TextUnformatted(text.text.data(), text.text.data() + text.text.size());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    ImGui::EndTooltip();
    ImGui::GetCurrentContext()->LastItemData = last_item;
}

void progress_bar(float fraction, float width, const StyledText& text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const Visuals& visuals = theme::visuals(ImGui::GetCurrentContext());
    // Values that are not positive, including NaN, become 0, and values above 1 become 1.
    if (!(fraction > 0)) fraction = 0;  // NaN too
    fraction = std::min(fraction, 1.0f);
    const ImVec2 label_size = text_size(text);
    const ImVec2 pos = window->DC.CursorPos;
    // The bar is the text's height plus the vertical padding on both sides.
    const ImRect bb(pos, ImVec2(pos.x + width, pos.y + label_size.y + style.FramePadding.y * 2));
    ImGui::ItemSize(bb, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, 0)) return;
    ImDrawList* draw_list = window->DrawList;
    // A rounding of half the height gives rounded ends.
    const float rounding = bb.GetHeight() / 2;
    draw_list->AddRectFilled(bb.Min, bb.Max, draw_colour(visuals.extreme_background), rounding);
    // Fills from the left edge to the fraction, following the rounded ends; nothing is filled at
    // 0.
    if (fraction > 0)
        ImGui::RenderRectFilledRangeH(draw_list, bb, draw_colour(visuals.selection_fill), 0.0f,
                                      fraction, rounding);
    draw_list->AddRect(bb.Min, bb.Max, draw_colour(visuals.widget(WidgetState::Inactive).border),
                       rounding);
    // The font is pushed after layout, so it changes only how the text is drawn and lasts until
    // the function returns.
    FontScope font(text.family, text.size);
    ImGui::PushStyleColor(ImGuiCol_Text, text.colour.packed());
    ImGui::RenderTextClipped(bb.Min, bb.Max, text.text.data(), text.text.data() + text.text.size(),
                             &label_size, ImVec2(0.5f, 0.5f), &bb);
    ImGui::PopStyleColor();
}

}  // namespace vokra_ui

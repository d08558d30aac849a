#include "installer/gui/feedback_layout.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <imgui_internal.h>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "installer/engine/display_name.hpp"
#include "ui/date_size.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"
#include "ui/widgets.hpp"

namespace vokra_daxel::gui {

namespace {

using namespace vokra_ui;
using vokra_daxel_base::trim_white_space;
using vokra_daxel_protocol::feedback::Message;
using Products = std::vector<std::pair<std::string, std::string>>;

// The window keeps this far inside the main window's area above the status bar.
constexpr float window_margin = 8;
// The name of the status bar's panel, which the window leaves free.
constexpr const char* status_panel = "status";
constexpr float left_width = 210;
constexpr float threads_height = 400;
constexpr float thread_height = 290;

// The thread of that id in the list, if any.
const TesterThread* find_thread(const FeedbackWindow& window, std::int64_t id) {
    const auto found = std::find_if(window.threads.begin(), window.threads.end(),
                                    [&](const TesterThread& t) { return t.id == id; });
    return found == window.threads.end() ? nullptr : &*found;
}

// The first `count` characters of a text (an invalid byte counts as one), and whether there
// were more.
std::pair<std::string_view, bool> first_characters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
        std::uint32_t code_point = 0;
        const std::size_t length = vokra_daxel_base::utf8::decode(text, at, code_point);
        at += length == 0 ? 1 : length;
    }
    return {text.substr(0, at), at < text.size()};
}

// A list entry as wide as the list, its label wrapped at that width and at least `lines` lines
// high, selected or not; true when clicked.
bool list_entry(const StyledText& label, bool selected, int lines = 1) {
    ButtonLook look;
    look.selected = selected;
    look.frame_at_rest = false;
    look.text_align = ImVec2(0.0f, lines > 1 ? 0.0f : 0.5f);  // an empty last line stays below
    float height = 0;
    if (lines > 1) {
        std::string rows = "A";
        for (int i = 1; i < lines; ++i) rows += "\nA";
        height = text_size(StyledText{rows, label.size, label.family, label.colour}).y +
                 ImGui::GetStyle().FramePadding.y * 2;
    }
    look.min_size = ImVec2(ImGui::GetContentRegionAvail().x, height);
    look.wrap = true;
    return button(label, look);
}

// A small text under a list entry, lined up with the entry's label.
void entry_note(const StyledText& text) {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetStyle().FramePadding.x);
    label(text);
}

void show_thread_list(FeedbackWindow& window, const Palette& palette,
                      const FeedbackInputs& inputs) {
    const std::optional<std::int64_t> shown = window.mode.thread();
    // A thread a refresh no longer lists shows the compose form, but is not "New feedback".
    if (list_entry(styled_text("New feedback", HEADING, palette.text), window.mode.composing())) {
        window.mode = FeedbackMode{FeedbackMode::Compose{}};
        window.error.reset();
    }
    ImGui::Separator();
    // At most 400 points, and no more than the column has left.
    const ScrollArea area("feedback threads",
                          std::clamp(ImGui::GetContentRegionAvail().y, 40.0f, threads_height));
    if (window.threads.empty()) {
        label(styled_text("What you send shows here, with Vokra's replies.", SMALL,
                          palette.text_weak));
        return;
    }
    std::optional<std::int64_t> clicked;
    for (const TesterThread& thread : window.threads) {
        ImGui::PushID(std::to_string(thread.id).c_str());
        // Two lines, the second empty when the thread has no message yet.
        if (list_entry(styled_text(thread_label(inputs.products, thread), BODY, palette.text),
                       shown == thread.id, 2))
            clicked = thread.id;
        if (window.unread.contains(thread.id)) {
            entry_note(caps_text("New reply", palette.accent));
        } else {
            entry_note(caps_text(format_date(thread.created), palette.text_weak));
        }
        vertical_space(4);
        ImGui::PopID();
    }
    if (clicked) {
        window.mode = FeedbackMode{FeedbackMode::Thread{*clicked}};
        window.error.reset();
        window.notice.reset();
        mark_thread_read(window, *clicked);
    }
}

// The width a field next to a label may take: its own, or what the row leaves it.
float field_width(const StyledText& label, float width, float available) {
    const float left = available - text_size(label).x - ImGui::GetStyle().ItemSpacing.x;
    return std::max(40.0f, std::min(width, left));
}

void about_row(FeedbackWindow& window, const Palette& palette, const FeedbackInputs& inputs) {
    const StyledText about = caps_text("About", palette.text_weak);
    const float width = field_width(about, 260, ImGui::GetContentRegionAvail().x);
    vokra_ui::Row row("feedback about row");
    row.item();
    label(about);
    row.item();
    if (begin_combo("feedback about",
                    styled_text(about_label(inputs.products, window.about), BODY, palette.text),
                    width)) {
        for (const auto& [value, shown] : about_options(inputs.products)) {
            ImGui::PushID(value.c_str());
            if (selectable_entry(styled_text(shown, BODY, palette.text), value == window.about))
                window.about = value;
            ImGui::PopID();
        }
        end_combo();
    }
}

// The Name and Email fields on one row, or one under the other where the row is too narrow for
// both. The e-mail address is judged only when the message is sent.
void contact_row(FeedbackWindow& window, const Palette& palette) {
    const StyledText name = caps_text("Name", palette.text_weak);
    const StyledText email = caps_text("Email", palette.text_weak);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float available = ImGui::GetContentRegionAvail().x;
    const bool one_row =
        text_size(name).x + text_size(email).x + 170 + 210 + spacing * 3 <= available;
    {
        vokra_ui::Row row("feedback contact row");
        row.item();
        label(name);
        row.item();
        text_field("feedback name", window.name, "optional",
                   one_row ? 170 : field_width(name, 170, available));
        if (one_row) {
            row.item();
            label(email);
            row.item();
            text_field("feedback email", window.email, "optional", 210);
        }
    }
    if (one_row) return;
    vokra_ui::Row row("feedback email row");
    row.item();
    label(email);
    row.item();
    text_field("feedback email", window.email, "optional", field_width(email, 210, available));
}

void show_sent_with_it(const Context& context, const Palette& palette) {
    const CollapsingSection section("feedback context",
                                    styled_text("Sent with it", SMALL, palette.text_weak));
    if (!section.open()) return;
    for (const std::string& row : context_rows(context))
        label(styled_text(row, SMALL, palette.text_weak));
}

void show_compose(FeedbackWindow& window, const Palette& palette, const FeedbackInputs& inputs) {
    label(
        styled_text("Tell us what works, what doesn't, and what you'd like", TITLE, palette.text));
    about_row(window, palette, inputs);
    text_area("feedback text", window.text, "Write here…", 9);
    contact_row(window, palette);
    label(
        styled_text("Your name and email help us recognise you. Both are optional, and "
                    "kept with your feedback.",
                    SMALL, palette.text_weak));
    if (window.shown_context) show_sent_with_it(*window.shown_context, palette);
    const bool can_send =
        window.sending.idle() && !window.removal_told && !trim_white_space(window.text).empty();
    if (primary_button(palette, "Send", can_send)) submit_feedback(window, std::nullopt, inputs);
}

void message_bubble(const Message& message, const Palette& palette) {
    const bool maker = message.from_vokra;
    FrameLook look;
    look.inner = Margins::same(10);
    look.rounding = 8;
    look.fill = maker ? palette.surface_raised : palette.surface;
    look.outline = palette.border;
    look.outline_width = 1.0f;
    look.full_width = true;
    frame(look, [&] {
        label(caps_text(std::string(maker ? "Vokra" : "You") + " · " + format_date(message.at),
                        maker ? palette.accent : palette.text_weak));
        label(styled_text(message.text, BODY, palette.text));
    });
}

void message_bubbles(const TesterThread& thread, const Palette& palette, float max_height) {
    const std::string id = "feedback thread " + std::to_string(thread.id);
    const ScrollArea area(id.c_str(), max_height, true);
    for (const Message& message : thread.messages) {
        message_bubble(message, palette);
        vertical_space(6);
    }
}

// The thread view in `room` points of height.
void show_thread(FeedbackWindow& window, const TesterThread& thread, const Palette& palette,
                 const FeedbackInputs& inputs, float room) {
    const float top = ImGui::GetCursorPosY();
    label(styled_text(about_label(inputs.products, thread.about), TITLE, palette.text));
    label(caps_text(thread.read ? "Read by Vokra" : "Sent", palette.text_weak));
    // The messages take at most 290 points, and less when the room is too low to show the
    // reply field and "Send" under them.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float below =
        style.ItemSpacing.y * 2 + ImGui::GetTextLineHeight() * 3 + style.FramePadding.y * 2 + 36;
    const float left = room - (ImGui::GetCursorPosY() - top) - below;
    message_bubbles(thread, palette, std::clamp(left, 80.0f, thread_height));
    text_area("feedback reply", window.reply, "Add to this…", 3);
    const bool can_send =
        window.sending.idle() && !window.removal_told && !trim_white_space(window.reply).empty();
    if (primary_button(palette, "Send", can_send)) submit_feedback(window, thread.id, inputs);
}

// The line under the form or thread: sending, the error or the notice; none when there is none.
std::optional<StyledText> status_text(const FeedbackWindow& window, const Palette& palette) {
    if (!window.sending.idle()) return styled_text("Sending…", BODY, palette.text);
    if (window.error) return styled_text(*window.error, BODY, palette.danger);
    if (window.notice) return styled_text(*window.notice, BODY, palette.success);
    return std::nullopt;
}

// The height the status line takes under the form, with the space above it: its text wrapped at
// the column's width, or the spinner's row.
float status_height(const FeedbackWindow& window, const Palette& palette) {
    const std::optional<StyledText> status = status_text(window, palette);
    if (!status) return 0;
    const float above = ImGui::GetStyle().ItemSpacing.y + 6;
    if (!window.sending.idle())
        return above + std::max(ImGui::GetFrameHeight(), text_size(*status).y);
    const FontScope font(status->family, status->size);
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    return above + ImGui::CalcTextSize(status->text.data(),
                                       status->text.data() + status->text.size(), false, width)
                       .y;
}

void feedback_right(FeedbackWindow& window, const Palette& palette, const FeedbackInputs& inputs) {
    const std::optional<std::int64_t> shown = window.mode.thread();
    const TesterThread* thread = shown ? find_thread(window, *shown) : nullptr;
    // The form or thread takes what the status line leaves (scrolling when that is too little),
    // so the whole status text shows under it.
    const float room =
        std::max(40.0f, ImGui::GetContentRegionAvail().y - status_height(window, palette) - 1);
    {
        const ScrollArea form("feedback form", room);
        if (thread != nullptr) {
            show_thread(window, *thread, palette, inputs, room);
        } else {
            show_compose(window, palette, inputs);
        }
    }
    vertical_space(6);
    if (!window.sending.idle()) {
        vokra_ui::Row row("feedback sending");
        row.item();
        spinner(ImGui::GetFrameHeight());
        row.item();
        label(styled_text("Sending…", BODY, palette.text));
    } else if (window.error) {
        label(styled_text(*window.error, BODY, palette.danger));
    } else if (window.notice) {
        label(styled_text(*window.notice, BODY, palette.success));
    }
}

// The area the window may take: the main window's work area above the status bar, less a margin.
ImRect window_area() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImRect area(viewport->WorkPos, ImVec2(viewport->WorkPos.x + viewport->WorkSize.x,
                                          viewport->WorkPos.y + viewport->WorkSize.y));
    if (const ImGuiWindow* status = ImGui::FindWindowByName(status_panel);
        status != nullptr && status->Active)
        area.Max.y = std::clamp(status->Pos.y, area.Min.y, area.Max.y);
    area.Expand(-window_margin);
    area.Max = ImVec2(std::max(area.Max.x, area.Min.x + 1), std::max(area.Max.y, area.Min.y + 1));
    return area;
}

// The window's box as the toolkit holds it; none before it was first drawn.
std::optional<WindowBox> toolkit_box() {
    const ImGuiWindow* shown = ImGui::FindWindowByName("Feedback");
    if (shown == nullptr) return std::nullopt;
    return WindowBox{shown->Pos.x, shown->Pos.y, shown->SizeFull.x, shown->SizeFull.y};
}

bool same_place(const WindowBox& a, const WindowBox& b) {
    return std::fabs(a.x - b.x) < 0.5f && std::fabs(a.y - b.y) < 0.5f;
}
bool same_size(const WindowBox& a, const WindowBox& b) {
    return std::fabs(a.width - b.width) < 0.5f && std::fabs(a.height - b.height) < 0.5f;
}

// The user changed the window from `was` to `now`: a new size becomes theirs, and the place it
// is at becomes theirs with a move or a resize. False when nothing changed.
bool take_user_change(WindowPlace& place, const WindowBox& was, const WindowBox& now) {
    const bool resized = !same_size(was, now);
    if (!resized && same_place(was, now)) return false;
    if (resized) {
        place.width = now.width;
        place.height = now.height;
    }
    place.at = std::pair(now.x, now.y);
    return true;
}

// Before the window is drawn: takes in a move the toolkit made as the frame began (a drag by the
// title bar), then puts the window at the user's size and place, or centred at 720 x 470 until
// the user has moved or resized it; always inside the area above the status bar (smaller only
// while the area is, and moved back into it), so that its close button is at hand.
void place_window(WindowPlace& place) {
    const ImRect area = window_area();
    const ImVec2 most = area.GetSize();
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(most.x, 200.0f), std::min(most.y, 120.0f)),
                                        most);
    const std::optional<WindowBox> current = toolkit_box();
    const bool moved = current && place.shown && take_user_change(place, *place.shown, *current);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const WindowBox box = fit_window(place, WindowBox{area.Min.x, area.Min.y, most.x, most.y},
                                     WindowBox{viewport->WorkPos.x, viewport->WorkPos.y,
                                               viewport->WorkSize.x, viewport->WorkSize.y});
    // Dragged partly out of the area, it stays where it shows.
    if (moved) place.at = std::pair(box.x, box.y);
    if (!current || !same_place(*current, box)) ImGui::SetNextWindowPos(ImVec2(box.x, box.y));
    if (!current || !same_size(*current, box))
        ImGui::SetNextWindowSize(ImVec2(box.width, box.height));
    place.asked = box;
}

// After the window is drawn: takes in a resize by its grip or an edge in this pass, and notes
// where it is.
void note_place(WindowPlace& place) {
    const std::optional<WindowBox> now = toolkit_box();
    if (!now) return;
    if (place.asked) take_user_change(place, *place.asked, *now);
    place.shown = now;
}

}  // namespace

void show_feedback_window(FeedbackWindow& window, ImGuiContext*, const Palette& palette,
                          const FeedbackInputs& inputs) {
    if (!window.open) return;
    place_window(window.place);
    bool open = true;
    if (ImGui::Begin("Feedback", &open,
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse)) {
        // The columns fit their content to their height (the lists and the form scroll inside):
        // they never show a scroll bar of their own.
        constexpr ImGuiWindowFlags column = ImGuiWindowFlags_NoScrollbar;
        ImGui::BeginChild("feedback threads column", ImVec2(left_width, 0), false, column);
        show_thread_list(window, palette, inputs);
        ImGui::EndChild();
        ImGui::SameLine();
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
        ImGui::SameLine();
        ImGui::BeginChild("feedback right column", ImVec2(0, 0), false, column);
        feedback_right(window, palette, inputs);
        ImGui::EndChild();
    }
    ImGui::End();
    note_place(window.place);
    if (!open) window.open = false;
}

WindowBox fit_window(const WindowPlace& place, const WindowBox& area, const WindowBox& main) {
    const float width = std::floor(std::min(place.width, area.width));
    const float height = std::floor(std::min(place.height, area.height));
    const auto [x, y] = place.at.value_or(
        std::pair(main.x + (main.width - width) / 2, main.y + (main.height - height) / 2));
    return WindowBox{std::floor(std::clamp(x, area.x, area.x + area.width - width)),
                     std::floor(std::clamp(y, area.y, area.y + area.height - height)), width,
                     height};
}

std::string thread_label(const Products& products, const TesterThread& thread) {
    std::string_view line;
    if (!thread.messages.empty()) {
        line = thread.messages.front().text;
        line = line.substr(0, line.find('\n'));
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trim_white_space(line);
    }
    const auto [shown, more] = first_characters(line, thread_line_length);
    std::string label = about_label(products, thread.about);
    label += '\n';
    label += shown;
    if (more) label += "…";
    return label;
}

std::vector<std::pair<std::string, std::string>> about_options(const Products& products) {
    std::vector<std::pair<std::string, std::string>> options = {{"", "In general"},
                                                                {"daxel", "Vokra Daxel"}};
    for (const auto& [id, name] : products) options.emplace_back(id, "Vokra " + name);
    return options;
}

std::vector<std::string> context_rows(const Context& context) {
    const auto joined = [](const std::vector<std::string>& parts) {
        std::string all;
        for (std::size_t i = 0; i < parts.size(); ++i) all += (i == 0 ? "" : ", ") + parts[i];
        return all;
    };
    std::vector<std::string> rows;
    const auto row = [&](std::string_view name, const std::string& value) {
        if (!value.empty()) rows.push_back(std::string(name) + ": " + value);
    };
    row("Vokra Daxel", context.daxel_version + " on " + context.platform);
    row("System", context.os);
    row("Plugin formats", joined(context.formats));
    std::vector<std::string> installed;
    for (const auto& product : context.installed)
        installed.push_back(display_name(product.id) + " " + product.version);
    row("Installed", installed.empty() ? std::string("nothing yet") : joined(installed));
    row("The last problem shown", context.last_problem.value_or(""));
    return rows;
}

}  // namespace vokra_daxel::gui

#include "installer/gui/feedback_layout.hpp"

#include <algorithm>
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

const ImVec2 window_size{720, 470};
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

// A list entry as wide as the list, its label wrapped at that width, selected or not; true when
// clicked.
bool list_entry(const StyledText& label, bool selected) {
    ButtonLook look;
    look.selected = selected;
    look.frame_at_rest = false;
    look.text_align = ImVec2(0.0f, 0.5f);
    look.min_size = ImVec2(ImGui::GetContentRegionAvail().x, 0);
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
        if (list_entry(styled_text(thread_label(inputs.products, thread), BODY, palette.text),
                       shown == thread.id))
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

void about_row(FeedbackWindow& window, const Palette& palette, const FeedbackInputs& inputs) {
    vokra_ui::Row row("feedback about row");
    row.item();
    label(caps_text("About", palette.text_weak));
    row.item();
    if (begin_combo("feedback about",
                    styled_text(about_label(inputs.products, window.about), BODY, palette.text),
                    260)) {
        for (const auto& [value, shown] : about_options(inputs.products)) {
            ImGui::PushID(value.c_str());
            if (selectable_entry(styled_text(shown, BODY, palette.text), value == window.about))
                window.about = value;
            ImGui::PopID();
        }
        end_combo();
    }
}

// The Name and Email fields; true while the Email field holds something that doesn't read as an
// address and is not being typed in.
bool contact_row(FeedbackWindow& window, const Palette& palette) {
    vokra_ui::Row row("feedback contact row");
    row.item();
    label(caps_text("Name", palette.text_weak));
    row.item();
    text_field("feedback name", window.name, "optional", 170);
    row.item();
    label(caps_text("Email", palette.text_weak));
    row.item();
    text_field("feedback email", window.email, "optional", 210);
    const bool wrong = !email_acceptable(window.email) && !ImGui::IsItemActive();
    if (wrong) {
        ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                            ImGui::GetColorU32(palette.danger.packed()),
                                            ImGui::GetStyle().FrameRounding, 0, 1.0f);
    }
    return wrong;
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
    const bool wrong_email = contact_row(window, palette);
    if (wrong_email) {
        label(styled_text("That doesn't read as an email address.", SMALL, palette.danger));
    } else {
        label(
            styled_text("Your name and email help us recognise you. Both are optional, and "
                        "kept with your feedback.",
                        SMALL, palette.text_weak));
    }
    if (window.shown_context) show_sent_with_it(*window.shown_context, palette);
    const bool can_send = window.sending.idle() && !window.removal_told &&
                          !trim_white_space(window.text).empty() && email_acceptable(window.email);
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

void show_thread(FeedbackWindow& window, const TesterThread& thread, const Palette& palette,
                 const FeedbackInputs& inputs) {
    label(styled_text(about_label(inputs.products, thread.about), TITLE, palette.text));
    label(caps_text(thread.read ? "Read by Vokra" : "Sent", palette.text_weak));
    // The messages take at most 290 points, and less when the window is too low to show the
    // reply field and "Send" under them.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float below = style.ItemSpacing.y * 3 + ImGui::GetTextLineHeight() * 3 +
                        style.FramePadding.y * 2 + 36 + 6 + ImGui::GetTextLineHeightWithSpacing();
    const float room = ImGui::GetContentRegionAvail().y - below;
    message_bubbles(thread, palette, std::clamp(room, 80.0f, thread_height));
    text_area("feedback reply", window.reply, "Add to this…", 3);
    const bool can_send =
        window.sending.idle() && !window.removal_told && !trim_white_space(window.reply).empty();
    if (primary_button(palette, "Send", can_send)) submit_feedback(window, thread.id, inputs);
}

void feedback_right(FeedbackWindow& window, const Palette& palette, const FeedbackInputs& inputs) {
    const std::optional<std::int64_t> shown = window.mode.thread();
    const TesterThread* thread = shown ? find_thread(window, *shown) : nullptr;
    if (thread != nullptr) {
        show_thread(window, *thread, palette, inputs);
    } else {
        show_compose(window, palette, inputs);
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

}  // namespace

void show_feedback_window(FeedbackWindow& window, ImGuiContext*, const Palette& palette,
                          const FeedbackInputs& inputs) {
    if (!window.open) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 centred(
        std::max(viewport->WorkPos.x,
                 viewport->WorkPos.x + (viewport->WorkSize.x - window_size.x) / 2),
        std::max(viewport->WorkPos.y,
                 viewport->WorkPos.y + (viewport->WorkSize.y - window_size.y) / 2));
    ImGui::SetNextWindowPos(centred, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(window_size, ImGuiCond_FirstUseEver);
    bool open = true;
    if (ImGui::Begin("Feedback", &open,
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse)) {
        ImGui::BeginChild("feedback threads column", ImVec2(left_width, 0), false);
        show_thread_list(window, palette, inputs);
        ImGui::EndChild();
        ImGui::SameLine();
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
        ImGui::SameLine();
        ImGui::BeginChild("feedback right column", ImVec2(0, 0), false);
        feedback_right(window, palette, inputs);
        ImGui::EndChild();
    }
    ImGui::End();
    if (!open) window.open = false;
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

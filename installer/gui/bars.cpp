#include "installer/gui/bars.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "installer/gui/main_list.hpp"
#include "installer/gui/service_host.hpp"
#include "installer/platform/platform.hpp"
#include "ui/date_size.hpp"
#include "ui/frame_driver.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"
#include "ui/typography.hpp"
#include "ui/widgets.hpp"

namespace vokra_daxel::gui {

namespace {

using namespace vokra_ui;

constexpr float settle = 0.5f;  // heights closer than this are the same

// A bar's one line holding two parts, one from the left edge and one towards the right edge,
// each centred vertically on the line, which is as tall as the taller part. The parts' heights
// are kept from the pass before; when one changes, the pass is laid out again.
class Line {
public:
    explicit Line(const char* id) : start_(ImGui::GetCursorScreenPos()) {
        ImGui::PushID(id);
        for (int part = 0; part < 2; ++part) {
            keys_[part] = ImGui::GetID(part == 0 ? "left" : "right");
            heights_[part] = ImGui::GetStateStorage()->GetFloat(keys_[part], 0);
        }
        ImGui::PopID();
    }
    ~Line() {
        ImGui::SetCursorScreenPos(start_);
        ImGui::Dummy(ImVec2(0, std::max(measured_[0], measured_[1])));
        if (changed_) request_discard("a bar's line takes the height of its parts");
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // Puts the cursor where a part starts: at x, its top centred on the line.
    void place(int part, float x) const {
        const float line = std::max(heights_[0], heights_[1]);
        ImGui::SetCursorScreenPos(
            ImVec2(x, start_.y + std::max(0.0f, std::floor((line - heights_[part]) / 2))));
    }
    // The part's height as laid out in this pass (0: not drawn).
    void measured(int part, float height) {
        measured_[part] = height;
        if (std::fabs(height - heights_[part]) > settle) {
            ImGui::GetStateStorage()->SetFloat(keys_[part], height);
            changed_ = true;
        }
    }
    float left() const { return start_.x; }

private:
    ImVec2 start_;
    ImGuiID keys_[2]{};
    float heights_[2]{};
    float measured_[2]{};
    bool changed_ = false;
};

// The toolbar's search field, and the least it shrinks to before the toolbar takes a line of
// its own.
constexpr float full_search_width = 180;
constexpr float least_search_width = 100;

// How the toolbar of a width (measured in one row with the full search field) takes the room it
// is given: in one row, its search field narrower if need be, or else stacked in two rows.
struct ToolbarFit {
    bool fits = true;
    float search_width = full_search_width;
};

ToolbarFit fit_toolbar(float width, float room) {
    const float short_by = width - room;
    if (short_by <= settle) return {};
    const float shrunk = std::floor(full_search_width - short_by);
    if (shrunk >= least_search_width) return {true, shrunk};
    return {false, least_search_width};
}

// The status bar's progress bar, and the least room its text keeps beside the parts that stay
// whole before the left part takes a line of its own.
constexpr float progress_width = 220;
constexpr float least_status_text = 96;

// The text cut to the width at a character, ending in "…" when it had to be cut (only "…",
// or nothing, when even a character does not fit).
StyledText fitted_text(StyledText text, float width) {
    if (text_size(text).x <= width) return text;
    const FontScope font(text.family, text.size);
    const std::string_view ellipsis = "…";
    const float ellipsis_width = ImGui::CalcTextSize(ellipsis.data(), ellipsis.data() + 3).x;
    const std::string& whole = text.text;
    std::size_t end = whole.size();
    while (end > 0) {
        do {
            --end;
        } while (end > 0 && (static_cast<unsigned char>(whole[end]) & 0xC0) == 0x80);
        if (ImGui::CalcTextSize(whole.data(), whole.data() + end).x + ellipsis_width <= width)
            break;
    }
    while (end > 0 && whole[end - 1] == ' ') --end;
    text.text = ellipsis_width <= width ? whole.substr(0, end) + std::string(ellipsis) : "";
    return text;
}

// The line of the status bar when nothing is busy and nothing else is to be said.
std::string last_check_line(const std::optional<WallClock::time_point>& last_check,
                            WallClock::time_point now) {
    const std::string host(service_host());
    if (!last_check) return host;
    using std::chrono::seconds;
    const long long age =
        std::max<long long>(0, std::chrono::floor<seconds>(now - *last_check).count());
    std::string phrase;
    if (age < 60) {
        phrase = "checked just now";
    } else if (age < 120) {
        phrase = "checked a minute ago";
    } else if (age < 3600) {
        phrase = "checked " + std::to_string(age / 60) + " minutes ago";
    } else {
        phrase = "checked " +
                 format_date(std::chrono::floor<seconds>(last_check->time_since_epoch()).count());
    }
    return phrase + " · " + host;
}

// The feedback button's text for the number of threads with unseen replies.
StyledText feedback_text(std::size_t unread, const Palette& palette) {
    if (unread == 0) return styled_text("Feedback", BODY, palette.text);
    if (unread == 1) return styled_text("Feedback · a new reply", BODY, palette.accent);
    return styled_text("Feedback · " + std::to_string(unread) + " new replies", BODY,
                       palette.accent);
}

// Starts the new copy and closes the window, or tells in the toast why it can't.
void restart(App& app) {
    const auto started = start_program(app.installed_exe());
    if (started) {
        app.close_asked = true;
    } else {
        app.toast = Toast{"Vokra Daxel can't start again: " + started.error(), app.now()};
    }
}

// A text wrapped at the width, for a row (whose labels keep to one line).
void wrapped_text(const StyledText& text, float width) {
    FontScope font(text.family, text.size);
    ImGui::PushStyleColor(ImGuiCol_Text, text.colour.packed());
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text.text.data(), text.text.data() + text.text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// The width of a plain button with this label.
float plain_button_width(std::string_view label) {
    const FontScope font(TextStyle::Button);
    return ImGui::CalcTextSize(label.data(), label.data() + label.size()).x +
           ImGui::GetStyle().FramePadding.x * 2;
}

}  // namespace

std::expected<void, std::string> start_program(
    const std::optional<std::filesystem::path>& executable) {
    if (!executable) return std::unexpected(std::string("Vokra Daxel isn't set up"));
    const auto started = platform::start({executable->native()});
    if (!started) return std::unexpected(started.error().text());
    return {};
}

void show_top_bar(const Palette& palette, bool main_screen, App& app, bool busy) {
    const float left = ImGui::GetCursorScreenPos().x;
    const float right = left + ImGui::GetContentRegionAvail().x;
    // The toolbar's widths from the passes before: in one row with the full search field, and
    // stacked.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID row_key = ImGui::GetID("toolbar width");
    const ImGuiID stacked_key = ImGui::GetID("stacked toolbar width");
    const float row_width = storage->GetFloat(row_key, 0);
    const float stacked_width = storage->GetFloat(stacked_key, 0);
    // Draws the toolbar ending at the right edge, at the cursor's height, as it fits the room;
    // gives back its height.
    const auto toolbar = [&](float room) {
        const ToolbarFit fit = fit_toolbar(row_width, room);
        const float narrowed = full_search_width - fit.search_width;
        const float width = fit.fits ? row_width - narrowed : stacked_width;
        ImGui::SetCursorScreenPos(ImVec2(right - width, ImGui::GetCursorScreenPos().y));
        ImGui::BeginGroup();
        show_toolbar(busy, app.search, app.filter, app.sort, app.layout, app.settings_open, palette,
                     fit.search_width, !fit.fits);
        ImGui::EndGroup();
        const ImVec2 size = ImGui::GetItemRectSize();
        const float measured = fit.fits ? size.x + narrowed : size.x;
        if (std::fabs(measured - (fit.fits ? row_width : stacked_width)) > settle) {
            storage->SetFloat(fit.fits ? row_key : stacked_key, measured);
            request_discard("the toolbar takes its width");
        }
        return size.y;
    };
    bool own_line = false;
    {
        Line line("top bar");
        line.place(0, line.left());
        {
            vokra_ui::Row row("brand");
            row.item();
            label(styled_text("Vokra", BRAND, palette.accent));
            row.item();
            label(styled_text("Daxel", BRAND, palette.text));
            if (main_screen) {
                row.space(12);
                show_update_buttons(!busy, palette, app, row);
            }
        }
        line.measured(0, ImGui::GetItemRectSize().y);
        if (!main_screen) {
            line.measured(1, 0);
            return;
        }
        // The toolbar fills the rest of the line from its right edge when it fits there; else
        // it takes a line of its own below (stacked when even that is too narrow), so that it
        // never lies over the update buttons.
        const float start = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
        own_line = !fit_toolbar(row_width, right - start).fits;
        if (own_line) {
            line.measured(1, 0);
        } else {
            line.place(1, start);
            line.measured(1, toolbar(right - start));
        }
    }
    if (own_line) toolbar(right - left);
}

void show_update_buttons(bool enabled, const Palette& palette, App& app, vokra_ui::Row& row) {
    const Disabled disabled(!enabled);
    row.item();
    ButtonLook check;
    check.min_size = {32, 30};
    if (button(styled_text("↻", TITLE, palette.text), check))
        send_command(app, Command{Command::Check{}});
    tooltip(styled_text("Check for updates", BODY, palette.text));
    const auto count =
        std::count_if(app.view.cards.begin(), app.view.cards.end(), [](const Card& c) {
            return c.state == RowState::UpdateAvailable || c.state == RowState::Available;
        });
    if (count > 0) {
        row.item();
        if (primary_button(palette, "Install all (" + std::to_string(count) + ")", true))
            send_command(app, Command{Command::InstallAll{}});
    }
}

void show_status_bar(App& app, const Palette& palette, bool busy) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID right_key = ImGui::GetID("status right width");
    const float right_width = storage->GetFloat(right_key, 0);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float width = ImGui::GetContentRegionAvail().x;
    const bool working = busy && app.busy.has_value();
    const bool with_progress = working && app.busy->progress.has_value();
    // What the left part holds whole: the spinner and the progress bar. Its text gives way, down
    // to a few words; with less room than that the left part takes a line of its own above.
    const float whole = (working ? ImGui::GetTextLineHeight() + spacing : 0) +
                        (with_progress ? progress_width + spacing : 0);
    const bool own_line = whole + least_status_text > width - right_width - spacing * 2;

    // The right end, from the right edge; gives back where it starts.
    const auto right_part = [&] {
        const float right_edge = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
        vokra_ui::Row right("status right", Direction::RightToLeft);
        right.item();
        feedback_button(app, palette);
        float start = ImGui::GetItemRectMin().x;
        if (show_restart_offer(app, palette, busy, right)) start = ImGui::GetItemRectMin().x;
        const float measured = right_edge - start;
        if (std::fabs(measured - right_width) > settle) {
            storage->SetFloat(right_key, measured);
            request_discard("the status bar's right end takes its width");
        }
        return start;
    };
    // The left part, its text at most text_room wide.
    const auto left_part = [&](float text_room) {
        vokra_ui::Row row("status");
        if (working) {
            row.item();
            spinner();
            row.item();
            label(fitted_text(styled_text(app.busy->text, BODY, palette.text), text_room));
            if (const auto& progress = app.busy->progress) {
                const auto [done, total] = *progress;
                const double fraction = static_cast<double>(done) /
                                        static_cast<double>(std::max<std::uint64_t>(total, 1));
                row.item();
                progress_bar(static_cast<float>(std::min(fraction, 1.0)), progress_width,
                             styled_text(std::to_string(done + 1) + " of " + std::to_string(total),
                                         BODY, palette.text));
            }
        } else if (app.worker_gone) {
            row.item();
            label(
                fitted_text(styled_text("Vokra Daxel stopped working: close it and start it again.",
                                        BODY, palette.danger),
                            text_room));
        } else if (app.note) {
            row.item();
            label(fitted_text(styled_text(*app.note, BODY, palette.success), text_room));
        } else {
            row.item();
            label(fitted_text(
                caps_text(last_check_line(app.view.last_check, app.wall_now()), palette.text_weak),
                text_room));
        }
    };

    if (own_line) {
        left_part(width - whole);
        right_part();
        return;
    }
    Line line("status bar");
    line.place(1, line.left());
    const float right_start = right_part();
    line.measured(1, ImGui::GetItemRectSize().y);
    line.place(0, line.left());
    left_part(right_start - spacing * 2 - line.left() - whole);
    line.measured(0, ImGui::GetItemRectSize().y);
}

void feedback_button(App& app, const Palette& palette) {
    const std::size_t unread = app.feedback_window.unread.size();
    const bool clicked =
        selectable_button(feedback_text(unread, palette), app.feedback_window.open);
    tooltip(styled_text("Tell Vokra what works and what doesn't. Vokra's replies show here.", BODY,
                        palette.text));
    if (clicked) toggle_feedback(app.feedback_window, about_products(app.view, app.last_failure));
}

bool show_restart_offer(App& app, const Palette& palette, bool busy, vokra_ui::Row& row) {
    if (!app.ready_version) return false;
    const std::string version = *app.ready_version;
    row.space(16);
    row.item();
    bool clicked = false;
    {
        const Disabled disabled(busy);
        clicked = button(styled_text("Restart", BODY, palette.accent));
        tooltip(styled_text("Close Vokra Daxel and open its new version", BODY, palette.text));
    }
    row.item();
    label(styled_text("Vokra Daxel " + version + " is ready", BODY, palette.text_weak));
    if (clicked) restart(app);
    return true;
}

bool show_toast(App& app, const Palette& palette) {
    if (!app.toast) return false;
    const StyledText text = styled_text(app.toast->text, BODY, palette.danger);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float close_width = plain_button_width("Close");
    // At least 420 points wide, and never wider than the window leaves room for: a longer text
    // wraps.
    const float room = ImGui::GetMainViewport()->WorkSize.x - 16 * 2 - 14 * 2;
    const float width = std::max(420.0f, std::min(room, text_size(text).x + spacing + close_width));
    bool closed = false;
    frame(FrameLook{Margins::symmetric(14, 10), 6, palette.surface_raised, palette.border_hover,
                    1.0f},
          [&] {
              const Width region(width);
              vokra_ui::Row row("toast");
              row.item();
              wrapped_text(text, std::max(1.0f, width - spacing - close_width));
              row.item();
              ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                                  ImVec2(ImGui::GetStyle().FramePadding.x, 0));
              closed = plain_button("Close");
              ImGui::PopStyleVar();
          });
    return closed;
}

}  // namespace vokra_daxel::gui

/*
 * Runs the installer window on its own thread. create_app sets the theme and fonts, wires two
 * channels to a detached background worker, starts the feedback worker and queues the first Check.
 * Each show_frame drains the events into App state, then draws the top bar, the status bar, the
 * central screen, Settings, the feedback window and the toast. Buttons go through send_command,
 * which clears passing state and marks the App busy until the worker answers.
 */
#include "installer/gui/app.hpp"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>

#include "base/overloaded.hpp"
#include "installer/gui/bars.hpp"
#include "installer/gui/feedback_layout.hpp"
#include "installer/gui/main_list.hpp"
#include "installer/gui/screens.hpp"
#include "ui/frame_driver.hpp"
#include "ui/layout.hpp"
#include "ui/theme.hpp"
#include "ui/typography.hpp"
#include "ui/widgets.hpp"

namespace vokra_daxel::gui {

namespace {

using namespace vokra_ui;
using vokra_daxel_base::Overloaded;

// Where the Settings window's top stands: 64 points down (just below the top bar of one line),
// and at least this far below the top bar.
constexpr float settings_top = 64;
constexpr float settings_below_bar = 6;

// Takes every event waiting, in arrival order, without blocking.
void take_events(App& app) {
    // Loops until try_receive fails, so events queued between frames are applied together before
    // anything is drawn.
    for (;;) {
        auto event = app.events.try_receive();
        if (!event) {
            // When nothing is waiting the App is left as it is. On a disconnect busy is cleared,
            // so the spinner and the disabled screen end.
            if (event.error() == NoValue::Disconnected) {
                app.worker_gone = true;
                app.busy.reset();
            }
            return;
        }
        std::visit(
            Overloaded{
                [&](Event::Busy& busy) { app.busy = std::move(busy); },
                [&](Event::View& view) { app.view = std::move(view); },
                [&](Event::Failed& failed) {
                    // Keeping the failure apart from the toast lets about_products still see it
                    // after the toast goes.
                    app.last_failure = failed.text;
                    app.toast = Toast{std::move(failed.text), app.now()};
                },
                [&](Event::Done& done) { app.note = std::move(done.text); },
                [&](Event::Problems& problems) { app.problems = std::move(problems.list); },
                [&](Event::Updated& updated) { app.ready_version = std::move(updated.version); },
                [&](Event::Idle&) { app.busy.reset(); }},
            event->value);
    }
}

// The toast lives 12 seconds from its arrival (a clock that reads earlier counts as no time);
// while it lives the window is drawn again every second.
void show_toast_area(App& app, const Palette& palette) {
    if (!app.toast) return;
    // If since is 3s before now, elapsed is 3s and the toast stays. At exactly 12s it still shows,
    // because only a value above toast_life removes it. A clock reading before since clamps to
    // zero.
    const SteadyClock::duration elapsed =
        std::max(SteadyClock::duration::zero(), app.now() - app.toast->since);
    if (elapsed > toast_life) {
        app.toast.reset();
        return;
    }
    request_repaint(1.0);
    bool closed = false;
    {
        // Only the toast's own frame shows: no window fill, border or padding around it.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        const AnchoredWindow area(
            "toast", Corner::RightBottom, ImVec2(-16, -48), nullptr,
            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBackground);
        // Both style pushes are undone right after the window is made, so only its own frame takes
        // the zero padding and border.
        ImGui::PopStyleVar(2);
        if (area.visible()) closed = show_toast(app, palette);
    }
    // The toast is dropped only after the window's scope has closed.
    if (closed) app.toast.reset();
}

}  // namespace

// remove_at_start sets both flags: the confirmation screen shows first, and "Keep it" then closes
// the window.
App::App(ImGuiContext* context, Sender<Command> commands, Receiver<Event> events,
         FeedbackWindow feedback_window, bool remove_at_start)
    : feedback_window(std::move(feedback_window)),
      commands(std::move(commands)),
      events(std::move(events)),
      confirm_remove_all(remove_at_start),
      close_on_keep(remove_at_start),
      context(context) {}

std::expected<App, std::string> create_app(ImGuiContext* context, const std::string& service,
                                           bool remove_at_start, const Repaint& repaint) {
    theme::set_preference(context, ThemePreference::Dark);
    theme::apply(context);
    typography::apply(context);

    // The App keeps the command sender and the event receiver; the other two ends move into the
    // worker thread.
    auto [commands, commands_in] = make_channel<Command>();
    auto [events_out, events] = make_channel<Event>();
    Workplace workplace = Workplace::of_this_computer(service);
    std::optional<FeedbackWindow> started;
    // The optional lets the FeedbackWindow be built inside the try. A thread failure comes back as
    // an error string, not an exception.
    try {
        started.emplace(start_feedback(service, workplace.places.home, repaint));
    } catch (const std::system_error& error) {
        return std::unexpected(std::string("the feedback worker can't start: ") + error.what());
    }
    FeedbackWindow feedback = std::move(*started);
    try {
        // The thread is detached, so the App never joins it. Every value it uses is moved or
        // copied into the lambda, not borrowed from this function.
        std::thread([workplace = std::move(workplace), events_out = std::move(events_out),
                     commands_in = std::move(commands_in), repaint]() mutable {
            // Memory that runs out where no command can tell it ends the worker; nothing may
            // leave the thread.
            try {
                run_worker(workplace, std::move(events_out), std::move(commands_in), repaint);
            } catch (const std::bad_alloc&) {
            }
        }).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(std::string("the background worker can't start: ") + error.what());
    }
    (void)commands.send(Command{Command::Check{}});
    App app(context, std::move(commands), std::move(events), std::move(feedback), remove_at_start);
    add_product_icons(app);
    return app;
}

void show_frame(App& app) {
    // Events are taken first, so the rest of the frame draws the newest View, busy state and
    // toast.
    take_events(app);
    take_feedback_results(app.feedback_window);
    FeedbackWindow& feedback = app.feedback_window;
    // Refresh goes out once, on the first frame whose View carries an install id. refresh_sent
    // stops it being sent again on every later frame.
    if (!app.view.install_id.empty() && !feedback.refresh_sent) {
        feedback.refresh_sent = true;
        (void)feedback.requests.send(
            FeedbackRequest{FeedbackRequest::Refresh{app.view.install_id}});
    }
    if (app.view.removed) tell_feedback_removed(feedback);

    const Palette& palette = palette_for(app.context);
    const bool busy = app.busy.has_value();
    const bool main_screen = is_main_screen(app);
    float bar_bottom = 0;
    {
        const Panel bar("bar", PanelSide::Top);
        vertical_space(10);
        show_top_bar(palette, main_screen, app, busy);
        vertical_space(8);
        // The bar's bottom edge is read while its panel is still open; Settings is placed from it
        // further down.
        bar_bottom = ImGui::GetWindowPos().y + ImGui::GetWindowSize().y;
    }
    {
        const Panel status("status", PanelSide::Bottom);
        vertical_space(6);
        show_status_bar(app, palette, busy);
        vertical_space(6);
    }
    {
        const Panel central("central", PanelSide::Central);
        ImGui::BeginChild("screen", ImVec2(0, 0), false);
        vertical_space(12);
        {
            // While the worker is busy the whole central screen is drawn disabled.
            const Disabled enabled_screen(busy);
            show_screen(app, palette, main_screen);
        }
        vertical_space(12);
        ImGui::EndChild();
    }
    // settings_open stays set away from the main screen, so Settings comes back when the main list
    // returns.
    if (app.settings_open && main_screen) {
        bool open = true;
        {
            // 64 points down, or further when the toolbar takes a second line: Settings opens
            // below the whole top bar.
            const float below_bar =
                bar_bottom - ImGui::GetMainViewport()->WorkPos.y + settings_below_bar;
            const AnchoredWindow settings(
                "Settings", Corner::RightTop, ImVec2(-16, std::max(settings_top, below_bar)), &open,
                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse |
                    ImGuiWindowFlags_NoResize);
            if (settings.visible()) {
                const Disabled disabled(busy);
                show_format_settings(!busy, palette, app);
            }
        }
        // The window's close button clears open through the pointer passed in.
        if (!open) app.settings_open = false;
    }
    const FeedbackInputs inputs = about_products(app.view, app.last_failure);
    show_feedback_window(feedback, app.context, palette, inputs);
    show_toast_area(app, palette);
}

void send_command(App& app, Command command) {
    // The toast, note and pending removal are cleared whether or not the send succeeds.
    app.toast.reset();
    app.note.reset();
    app.pending_removal.reset();
    if (app.commands.send(std::move(command))) {
        // This placeholder has no progress and stands until the worker's own Busy replaces it.
        app.busy = Busy{"Working…", std::nullopt};
    } else {
        // On a failed send the command is lost and busy is left as it was.
        app.worker_gone = true;
    }
}

bool is_main_screen(const App& app) {
    const View& view = app.view;
    // These are the same checks show_screen makes, in the same order, before it reaches the main
    // list.
    return view.started && view.setup_steps.empty() && view.index_loaded && view.formats_chosen &&
           !view.removed && !app.confirm_remove_all;
}

void show_screen(App& app, const Palette& palette, bool main_screen) {
    // Drawn from the App's View itself: only take_events replaces it, before anything is drawn.
    const View& view = app.view;
    // Each dialog screen is drawn inside a card with the palette's surface and border colours.
    const auto dialog = [&](void (*screen)(App&, const Palette&)) {
        card_frame(palette.surface, palette.border, [&] { screen(app, palette); });
    };
    // Order decides which screen wins: removed is checked first, then the removal confirmation,
    // then the set-up stages.
    if (view.removed) {
        dialog(show_removed);
    } else if (app.confirm_remove_all) {
        dialog(show_confirm_remove_all);
    } else if (!view.started) {
        // Nothing until the first View.
    } else if (!view.setup_steps.empty()) {
        dialog(show_welcome);
    } else if (!view.index_loaded) {
        dialog(show_not_connected);
    } else if (!view.formats_chosen) {
        dialog(show_formats_choice);
    } else if (main_screen) {
        show_main_list(app, palette, view.cards);
    }
}

}  // namespace vokra_daxel::gui

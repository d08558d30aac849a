#pragma once
// The window's application object and its frame. The App lives on the window's thread only; the
// channels are its one link to the background worker (worker.hpp) and the feedback worker
// (feedback_worker.hpp).
//
// Every frame, show_frame takes in what the workers sent, then lays the window out: the top
// bar, the status bar, the central screen (disabled while the worker is busy), the "Settings"
// window, the feedback window and the toast. A button that starts work calls send_command.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "installer/engine/row.hpp"
#include "installer/gui/channel.hpp"
#include "installer/gui/feedback_window.hpp"
#include "installer/gui/repaint.hpp"
#include "installer/gui/worker.hpp"
#include "installer/platform/platform.hpp"
#include "ui/atlas.hpp"
#include "ui/palette.hpp"

namespace vokra_daxel::gui {

using vokra_ui::Palette;
using SteadyClock = std::chrono::steady_clock;
using WallClock = std::chrono::system_clock;

// A failure shown in the toast area, with the moment it arrived.
struct Toast {
    std::string text;
    SteadyClock::time_point since;
};

// How long a toast is shown.
inline constexpr std::chrono::seconds toast_life{12};

struct App {
    // An App talking to the workers through these channel ends, in its starting state;
    // remove_at_start opens it on the "Remove Vokra Daxel?" screen.
    App(ImGuiContext* context, Sender<Command> commands, Receiver<Event> events,
        FeedbackWindow feedback_window, bool remove_at_start);

    FeedbackWindow feedback_window;
    Sender<Command> commands;  // to the background worker
    Receiver<Event> events;    // from it
    // The worker's current work; drives the status bar's spinner and disables the central area
    // and the settings.
    std::optional<Busy> busy = Busy{"Starting…", std::nullopt};
    View view;                // the last snapshot; every screen draws from it
    std::string search;       // the main list's search field
    std::uint8_t filter = 0;  // 0 All, 1 Installed, 2 Not installed
    std::uint8_t sort = 0;    // 0 by name, 1 recently updated
    std::uint8_t layout = 1;  // 0 list, 1 cards
    std::vector<Problem> problems;
    std::optional<std::string> note;  // the status bar's notice, from Done
    std::optional<Toast> toast;
    std::optional<std::string> pending_removal;  // the card whose removal awaits confirmation
    std::optional<std::string> last_failure;     // kept after the toast goes
    std::optional<std::string> ready_version;    // the program's new version, ready to restart
    // Product pictures in the font atlas by product id; none: the product has no picture.
    std::map<std::string, std::optional<vokra_ui::IconId>> icon_cache;
    std::map<std::string, float> row_heights;  // measured heights of the card grid's rows
    bool vst3_ticked = true;                   // the formats screen's boxes
    bool clap_ticked = true;
    bool settings_open = false;
    bool confirm_remove_all;  // the "Remove Vokra Daxel?" screen is shown
    bool worker_gone = false;
    bool close_on_keep;  // "Keep it" closes the window

    // The window's toolkit context.
    ImGuiContext* context;
    // Set to close the window once this frame is drawn ("Keep it", "Restart").
    bool close_asked = false;
    // The monotonic clock of the toast and the wall clock of the last-check line; tests set them.
    std::function<SteadyClock::time_point()> now = [] { return SteadyClock::now(); };
    std::function<WallClock::time_point()> wall_now = [] { return WallClock::now(); };
    // The tool "Open" hands an installed app to when the app holds no program of the product's
    // name; tests put a stand-in here.
    platform::Command app_opener = platform::app_opener();
    // The installed executable that "Restart" starts; tests set it.
    std::function<std::optional<std::filesystem::path>()> installed_exe = [] {
        return setup::installed_exe();
    };
};

// Makes the App of the window: the dark theme and the typography on the context, the feedback
// worker and the background worker (both detached) for the service and this computer's
// folders, and the first Check. Fails when a worker thread can't be started.
std::expected<App, std::string> create_app(ImGuiContext* context, const std::string& service,
                                           bool remove_at_start, const Repaint& repaint);

// One frame: the events and feedback results taken in, then the whole window laid out. Runs
// inside a layout pass (vokra_ui::FrameDriver); it may run twice in one frame.
void show_frame(App& app);

// Hands one command to the background worker: clears the toast, the note and a pending card
// removal, and shows "Working…" until the worker's own Busy arrives. When the worker is gone
// the command is dropped and worker_gone is set.
void send_command(App& app, Command command);

// True when the central area shows the main list: the first View has come, no set-up step is
// pending, the index is loaded, the formats are chosen, nothing is removed and no removal of
// everything awaits confirmation.
bool is_main_screen(const App& app);

// Draws the central screen chosen from a copy of the View: removed, the removal confirmation,
// nothing before the first View, welcome, not connected, the formats choice, the main list.
void show_screen(App& app, const Palette& palette, bool main_screen);

}  // namespace vokra_daxel::gui

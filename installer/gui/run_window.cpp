// The window's entry, which the program start calls when no command is given: the shell's
// window with the App in it.
//
// VOKRA_DAXEL_FRAME_LOG=1 writes "frame <number> <µs since start> <µs the frame took> <causes>"
// to standard output after every frame shown (the causes as FrameCauses::text gives them), and
// "rest" each time the window waits with no frame owed ("rest due <µs since start>" while a
// delayed repaint is pending); VOKRA_DAXEL_FRAME_LOG=texts also writes each text the frame drew
// as "text <x> <y> <width> <height> #RRGGBBAA <text>", each window's texts after a line
// "window <x> <y> <width> <height> <x> <y> <width> <height> <name>" with the window's place and
// size and the part of it that shows its content. The tests of the running window and
// bench/window-idle read it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <imgui_internal.h>

#include "installer/cli/window.hpp"
#include "installer/files/descriptor.hpp"
#include "installer/gui/app.hpp"
#include "installer/gui/shell.hpp"
#include "ui/atlas.hpp"
#include "ui/drawn_text.hpp"
#include "ui/frame_driver.hpp"

namespace vokra_daxel {

namespace {

using namespace gui;
using Clock = std::chrono::steady_clock;

// How long a closed window waits for its workers to finish what they are doing.
constexpr std::chrono::seconds workers_grace{2};

enum class FrameLog { Off, Frames, Texts };

FrameLog frame_log() {
    const char* value = std::getenv("VOKRA_DAXEL_FRAME_LOG");
    if (value == nullptr || *value == '\0') return FrameLog::Off;
    return std::string_view(value) == "texts" ? FrameLog::Texts : FrameLog::Frames;
}

long long micros(Clock::duration duration) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
}

void log_frame(FrameLog log, std::uint64_t number, Clock::time_point started,
               std::chrono::nanoseconds took, const FrameCauses& causes) {
    std::printf("frame %llu %lld %lld %s\n", static_cast<unsigned long long>(number),
                micros(Clock::now() - started), micros(took), causes.text().c_str());
    if (log == FrameLog::Texts) {
        const ImDrawData* drawn = ImGui::GetDrawData();
        for (int list = 0; drawn != nullptr && list < drawn->CmdListsCount; ++list) {
            // The window that drew the texts that follow: where it is and what it shows.
            for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
                if (window->DrawList != drawn->CmdLists[list]) continue;
                const ImRect shown = window->InnerClipRect;
                std::printf("window %.0f %.0f %.0f %.0f %.0f %.0f %.0f %.0f %s\n", window->Pos.x,
                            window->Pos.y, window->Size.x, window->Size.y, shown.Min.x, shown.Min.y,
                            shown.GetWidth(), shown.GetHeight(), window->Name);
            }
            ImDrawData one = *drawn;
            one.CmdListsCount = 1;
            one.CmdLists = drawn->CmdLists + list;
            for (const vokra_ui::DrawnText& text : vokra_ui::drawn_texts(&one)) {
                const vokra_ui::Rgba c = text.colour;
                std::printf("text %.0f %.0f %.0f %.0f #%02X%02X%02X%02X %s\n", text.min.x,
                            text.min.y, text.max.x - text.min.x, text.max.y - text.min.y, c.r, c.g,
                            c.b, c.a, text.text.c_str());
            }
        }
    }
    std::fflush(stdout);
}

// Waits until the channel's senders are gone (its worker ended) or the deadline passed.
template <class T>
bool ended_by(Receiver<T>& receiver, Clock::time_point deadline) {
    for (;;) {
        const auto taken = receiver.receive_until(deadline);
        if (!taken) return taken.error() == NoValue::Disconnected;
    }
}

// Lets go of the App, which tells both workers to end, and gives them a moment to finish what
// they do. A worker still busy after that (a long download, a service that does not answer)
// must not meet the process's own clean-up, so the process then ends at once.
void end_workers(std::optional<App>& app, std::uint8_t status) {
    if (!app) return;
    Receiver<Event> events = std::move(app->events);
    Receiver<FeedbackResult> results = std::move(app->feedback_window.results);
    app.reset();
    const Clock::time_point deadline = Clock::now() + workers_grace;
    if (ended_by(events, deadline) && ended_by(results, deadline)) return;
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

std::uint8_t run_window(const std::string& service, bool remove_at_start) {
    const FrameLog log = frame_log();
    const Clock::time_point started = Clock::now();
    std::optional<App> app;
    std::optional<vokra_ui::FrameDriver> driver;

    ShellOptions options;
    if (log != FrameLog::Off) {
        options.drawn = [&](std::uint64_t number, std::chrono::nanoseconds took,
                            const FrameCauses& causes) {
            log_frame(log, number, started, took, causes);
        };
        options.resting = [&](std::optional<Clock::time_point> due) {
            if (due) {
                std::printf("rest due %lld\n", micros(*due - started));
            } else {
                std::printf("rest\n");
            }
            std::fflush(stdout);
        };
    }
    const auto setup = [&](const Repaint& repaint) -> std::expected<void, std::string> {
        ImGuiContext* context = ImGui::GetCurrentContext();
        auto made = create_app(context, service, remove_at_start, repaint);
        if (!made) return std::unexpected(std::move(made).error());
        app.emplace(std::move(*made));
        vokra_ui::build_font_atlas(context);
        driver.emplace(context);
        return {};
    };
    const auto draw = [&](ShellFrame& frame) {
        driver->run([&] { show_frame(*app); });
        if (const auto after = driver->repaint_after()) {
            frame.repaint_after(
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*after)));
        }
        if (app->close_asked) frame.close();
    };

    const auto ran = run_shell(options, setup, draw);
    const std::uint8_t status = ran ? 0 : 1;
    if (!ran) {
        const std::string line = window_failure_line(ran.error());
        (void)write_all(2, line.data(), line.size());
    }
    end_workers(app, status);
    return status;
}

}  // namespace vokra_daxel

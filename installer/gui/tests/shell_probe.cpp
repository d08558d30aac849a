// vokra-daxel-shell-probe: opens the window's shell and draws a stand-in of the window before
// its first snapshot: the whole area in the surface colour, and a status bar with a spinner and
// "Starting…". Writes to standard output, so that tests can tell when and why the window draws:
//   frame <number> <µs since start> <causes>   as each frame's layout begins, with why the shell
//                                              draws it ("input+follow-up", see FrameCauses)
//   rest [due <µs since start>]                each time the window goes to wait with no frame
//                                              owed, with the moment its delayed repaint is due
//   request <n>                                as the worker asks for its n-th repaint
// Escape closes it.
//
//   --repaint-after-ms N     after the first frame, ask for one delayed repaint N ms later
//   --worker-repaints N      a thread asks for N repaints, each once the window has drawn for the
//                            one before and rested, and then --worker-every-ms (100) have passed
//   --linger-worker          a detached thread asks for repaints every millisecond for ever;
//                            after the window closes the probe waits 300 ms before it ends
//   --continuous N           draw N frames back to back, then close (for measuring a frame)
//   --fail-setup TEXT        the setup step fails with TEXT
//   --slow-frames-ms N       every frame takes N ms longer to lay out (input piles up meanwhile)
//   --report-keys            writes "key <GLFW key code>" for every key the frame sees pressed
//   --empty                  lays out nothing, so only the clear colour shows
//
// When the window can't open: "vokra-daxel-shell-probe: <reason>" on standard error, status 1.

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <imgui.h>

#include "installer/gui/shell.hpp"
#include "ui/atlas.hpp"
#include "ui/theme.hpp"
#include "ui/typography.hpp"

namespace {

using namespace vokra_daxel::gui;
using Clock = std::chrono::steady_clock;

struct Settings {
    int repaint_after_ms = -1;
    int worker_repaints = 0;
    int worker_every_ms = 100;
    bool linger_worker = false;
    int continuous = 0;
    std::string fail_setup;
    int slow_frames_ms = 0;
    bool report_keys = false;
    bool empty = false;
};

ImU32 colour(unsigned rgb) {
    return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF);
}

// The dark palette's colours that the stand-in uses.
constexpr unsigned surface = 0x171A20;
constexpr unsigned border = 0x343A45;
constexpr unsigned text = 0xF4F5F7;

// The window's own fonts and theme, as the window starts with them.
void add_font() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    vokra_ui::theme::set_preference(context, vokra_ui::ThemePreference::Dark);
    vokra_ui::theme::apply(context);
    vokra_ui::typography::apply(context);
    vokra_ui::build_font_atlas(context);
}

void draw_stand_in(std::uint64_t number) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, colour(surface));
    ImGui::Begin("window", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 origin = viewport->Pos;
    const ImVec2 size = viewport->Size;
    const float bar = 36.0F;
    const float bar_top = origin.y + size.y - bar;
    list->AddLine(ImVec2(origin.x, bar_top), ImVec2(origin.x + size.x, bar_top), colour(border),
                  1.0F);
    // The spinner: three quarters of a ring, turned a little with every frame drawn.
    const ImVec2 centre(origin.x + 24.0F, bar_top + bar / 2);
    const float start = static_cast<float>(number % 12) * (2 * 3.14159265F / 12);
    list->PathArcTo(centre, 7.0F, start, start + 1.5F * 3.14159265F, 24);
    list->PathStroke(colour(text), 0, 2.5F);
    const float line = ImGui::GetTextLineHeight();
    list->AddText(ImVec2(origin.x + 42.0F, bar_top + (bar - line) / 2), colour(text), "Starting…");
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

int number_argument(const char* text) { return std::atoi(text); }

long long micros_since(Clock::time_point began, Clock::time_point moment) {
    return std::chrono::duration_cast<std::chrono::microseconds>(moment - began).count();
}

// What the worker waits for between its requests: the window's rests, and its frames drawn for
// a request.
struct Rests {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t count = 0;          // rests so far
    std::uint64_t answered = 0;       // frames drawn for a request so far
    std::uint64_t count_at_last = 0;  // rests before the last of those frames

    void add() {
        {
            std::lock_guard lock(mutex);
            ++count;
        }
        changed.notify_all();
    }
    void add_answer() {
        std::lock_guard lock(mutex);
        ++answered;
        count_at_last = count;
    }
    // Waits until `requests` requests have been answered by a frame and the window rested after
    // the last of them.
    void wait_for_rest_after(std::uint64_t requests) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return answered >= requests && count > count_at_last; });
    }
};

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const bool has_value = i + 1 < argc;
        if (word == "--repaint-after-ms" && has_value) {
            settings.repaint_after_ms = number_argument(argv[++i]);
        } else if (word == "--worker-repaints" && has_value) {
            settings.worker_repaints = number_argument(argv[++i]);
        } else if (word == "--worker-every-ms" && has_value) {
            settings.worker_every_ms = number_argument(argv[++i]);
        } else if (word == "--linger-worker") {
            settings.linger_worker = true;
        } else if (word == "--continuous" && has_value) {
            settings.continuous = number_argument(argv[++i]);
        } else if (word == "--fail-setup" && has_value) {
            settings.fail_setup = argv[++i];
        } else if (word == "--slow-frames-ms" && has_value) {
            settings.slow_frames_ms = number_argument(argv[++i]);
        } else if (word == "--report-keys") {
            settings.report_keys = true;
        } else if (word == "--empty") {
            settings.empty = true;
        } else {
            std::fprintf(stderr, "vokra-daxel-shell-probe: unknown argument %s\n", argv[i]);
            return 2;
        }
    }

    const Clock::time_point began = Clock::now();
    // Shared with the detached worker, which may outlive main.
    const auto rests = std::make_shared<Rests>();
    const auto setup = [&](const Repaint& repaint) -> std::expected<void, std::string> {
        if (!settings.fail_setup.empty()) return std::unexpected(settings.fail_setup);
        add_font();
        if (settings.worker_repaints > 0) {
            std::thread([repaint, settings, rests] {
                for (int i = 1; i <= settings.worker_repaints; ++i) {
                    rests->wait_for_rest_after(static_cast<std::uint64_t>(i - 1));
                    std::this_thread::sleep_for(
                        std::chrono::milliseconds(settings.worker_every_ms));
                    std::printf("request %d\n", i);
                    std::fflush(stdout);
                    repaint.request();
                }
            }).detach();
        }
        if (settings.linger_worker) {
            std::thread([repaint] {
                for (;;) {
                    repaint.request();
                    repaint.request_after(std::chrono::milliseconds(1));
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }).detach();
        }
        return {};
    };
    const auto draw = [&](ShellFrame& frame) {
        std::printf("frame %llu %lld %s\n", static_cast<unsigned long long>(frame.number()),
                    micros_since(began, Clock::now()), frame.causes().text().c_str());
        std::fflush(stdout);
        if (frame.causes().requested) rests->add_answer();
        ImGui::NewFrame();
        if (!settings.empty) draw_stand_in(frame.number());
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) frame.close();
        if (settings.report_keys) {
            for (int key = 0; key < IM_ARRAYSIZE(ImGui::GetIO().KeysDown); ++key) {
                if (ImGui::IsKeyPressed(key, false)) std::printf("key %d\n", key);
            }
        }
        if (settings.slow_frames_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(settings.slow_frames_ms));
        }
        ImGui::Render();
        if (frame.number() == 1 && settings.repaint_after_ms >= 0) {
            frame.repaint_after(std::chrono::milliseconds(settings.repaint_after_ms));
        }
        if (settings.continuous > 0) {
            if (frame.number() >= static_cast<std::uint64_t>(settings.continuous)) {
                frame.close();
            } else {
                frame.repaint().request();
            }
        }
    };
    ShellOptions options;
    options.resting = [&](std::optional<Clock::time_point> due) {
        if (due) {
            std::printf("rest due %lld\n", micros_since(began, *due));
        } else {
            std::printf("rest\n");
        }
        std::fflush(stdout);
        rests->add();
    };

    const auto ran = run_shell(options, setup, draw);
    if (!ran) {
        std::fprintf(stderr, "vokra-daxel-shell-probe: %s\n", ran.error().c_str());
        return 1;
    }
    std::printf("closed\n");
    std::fflush(stdout);
    if (settings.linger_worker) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::printf("ended\n");
        std::fflush(stdout);
    }
    return 0;
}

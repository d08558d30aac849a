#include "installer/gui/shell.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <imgui_impl_glfw.h>

#include "installer/gui/renderer.hpp"

namespace vokra_daxel::gui {

namespace {

using Clock = Repaint::Clock;

// The last error GLFW reported, for the reason of a failure.
std::mutex glfw_error_mutex;
std::string glfw_error_text;

void note_glfw_error(int, const char* description) {
    std::lock_guard lock(glfw_error_mutex);
    glfw_error_text = description != nullptr ? description : "unknown error";
}

std::string last_glfw_error() {
    std::lock_guard lock(glfw_error_mutex);
    return glfw_error_text.empty() ? "unknown error" : glfw_error_text;
}

// Without either variable there is nothing to open a window on; said plainly rather than in
// the window system's words.
std::optional<std::string> missing_display() {
#if !defined(__APPLE__)
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        return "no display: DISPLAY and WAYLAND_DISPLAY are unset";
    }
#endif
    return std::nullopt;
}

// What the window's callbacks saw since the last look.
struct Happenings {
    bool input = false;    // the user moved, clicked, scrolled, typed, or focus changed
    bool exposed = false;  // the window system lost the window's content
    bool resized = false;  // the framebuffer changed size
};

// A key released before the frame that would have seen it pressed.
struct HeldRelease {
    int key = 0;
    int scancode = 0;
    int mods = 0;
};

// Keys between two frames. ImGui 1.86 reads a key's state once per frame, so a key pressed and
// released before the next frame would go unseen: its release is held back until that frame
// has been laid out.
struct KeysBetweenFrames {
    std::vector<int> pressed;
    std::vector<HeldRelease> held;
};

struct Session;
Happenings& happenings_of(GLFWwindow* window);
KeysBetweenFrames& keys_of(GLFWwindow* window);

void install_callbacks(GLFWwindow* window) {
    // Installed before ImGui's GLFW back end, which calls these after its own.
    glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { happenings_of(w).input = true; });
    glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { happenings_of(w).input = true; });
    glfwSetMouseButtonCallback(window,
                               [](GLFWwindow* w, int, int, int) { happenings_of(w).input = true; });
    glfwSetScrollCallback(window,
                          [](GLFWwindow* w, double, double) { happenings_of(w).input = true; });
    glfwSetKeyCallback(window,
                       [](GLFWwindow* w, int, int, int, int) { happenings_of(w).input = true; });
    glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int) { happenings_of(w).input = true; });
    // The back end reads the mouse position by polling; only the shell listens to moves.
    glfwSetCursorPosCallback(window,
                             [](GLFWwindow* w, double, double) { happenings_of(w).input = true; });
    glfwSetFramebufferSizeCallback(
        window, [](GLFWwindow* w, int, int) { happenings_of(w).resized = true; });
    glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { happenings_of(w).exposed = true; });
}

// Everything run_shell makes, taken down in reverse order whichever step failed. The repaint
// handle is switched off first, so no thread wakes GLFW while it shuts down.
struct Session {
    Repaint repaint;
    Happenings happenings;
    KeysBetweenFrames keys;
    bool glfw_started = false;
    GLFWwindow* window = nullptr;
    ImGuiContext* context = nullptr;
    bool glfw_backend = false;
    std::unique_ptr<Renderer> renderer;

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        repaint.switch_off();
        if (renderer) renderer->stop_imgui();
        if (glfw_backend) ImGui_ImplGlfw_Shutdown();
        if (context != nullptr) ImGui::DestroyContext(context);
        renderer.reset();
        if (window != nullptr) glfwDestroyWindow(window);
        if (glfw_started) glfwTerminate();
    }
};

Happenings& happenings_of(GLFWwindow* window) {
    return static_cast<Session*>(glfwGetWindowUserPointer(window))->happenings;
}

KeysBetweenFrames& keys_of(GLFWwindow* window) {
    return static_cast<Session*>(glfwGetWindowUserPointer(window))->keys;
}

// Installed over ImGui's key callback: passes keys on, holding back a release that comes before
// the frame that sees the key pressed.
void forward_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
    KeysBetweenFrames& keys = keys_of(window);
    if (action == GLFW_RELEASE &&
        std::find(keys.pressed.begin(), keys.pressed.end(), key) != keys.pressed.end()) {
        keys.held.push_back({key, scancode, mods});
        happenings_of(window).input = true;
        return;
    }
    if (action == GLFW_PRESS) keys.pressed.push_back(key);
    ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
}

// After a frame was laid out: the held releases go to ImGui now, for the next frame to see.
void release_held_keys(GLFWwindow* window) {
    KeysBetweenFrames& keys = keys_of(window);
    keys.pressed.clear();
    std::vector<HeldRelease> held;
    held.swap(keys.held);
    for (const HeldRelease& release : held) {
        ImGui_ImplGlfw_KeyCallback(window, release.key, release.scancode, GLFW_RELEASE,
                                   release.mods);
    }
}

// The window, hidden, at its size clamped to the monitor's work area and centred on it.
std::expected<GLFWwindow*, std::string> make_window(const ShellOptions& options) {
    int area_x = 0;
    int area_y = 0;
    int area_width = 0;
    int area_height = 0;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        glfwGetMonitorWorkarea(monitor, &area_x, &area_y, &area_width, &area_height);
    }
    int width = options.width;
    int height = options.height;
    if (area_width > 0 && area_height > 0) {
        width = std::min(width, area_width);
        height = std::min(height, area_height);
    }

    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
    GLFWwindow* window = glfwCreateWindow(width, height, options.title.c_str(), nullptr, nullptr);
    if (window == nullptr) return std::unexpected("the window can't be made: " + last_glfw_error());

    glfwSetWindowSizeLimits(window, std::min(options.min_width, width),
                            std::min(options.min_height, height), GLFW_DONT_CARE, GLFW_DONT_CARE);
    if (area_width > 0 && area_height > 0) {
        glfwSetWindowPos(window, area_x + (area_width - width) / 2,
                         area_y + (area_height - height) / 2);
    }
    if (const auto icon = decode_png(options.icon_png)) {
        GLFWimage image{icon->width, icon->height, const_cast<unsigned char*>(icon->pixels.data())};
        glfwSetWindowIcon(window, 1, &image);
    }
    return window;
}

// Waits for the next event, or until the delayed repaint falls due.
void wait_for_something(std::optional<Clock::time_point> deadline) {
    if (!deadline) {
        glfwWaitEvents();
        return;
    }
    const double seconds = std::chrono::duration<double>(*deadline - Clock::now()).count();
    if (seconds > 0) {
        glfwWaitEventsTimeout(seconds);
    } else {
        glfwPollEvents();
    }
}

}  // namespace

void ShellFrame::close() { glfwSetWindowShouldClose(window_, GLFW_TRUE); }

std::string FrameCauses::text() const {
    std::string joined;
    const auto add = [&](bool holds, const char* name) {
        if (!holds) return;
        if (!joined.empty()) joined += '+';
        joined += name;
    };
    add(first, "first");
    add(input, "input");
    add(follow_up, "follow-up");
    add(requested, "requested");
    add(fell_due, "fell-due");
    add(exposed, "exposed");
    add(resized, "resized");
    add(redrawn, "redrawn");
    return joined.empty() ? "none" : joined;
}

std::expected<void, std::string> run_shell(const ShellOptions& options, const ShellSetup& setup,
                                           const ShellDraw& draw) {
    if (const auto reason = missing_display()) return std::unexpected(*reason);
    {
        std::lock_guard lock(glfw_error_mutex);
        glfw_error_text.clear();
    }
    glfwSetErrorCallback(note_glfw_error);

    Session session;
    if (glfwInit() != GLFW_TRUE) return std::unexpected("no display: " + last_glfw_error());
    session.glfw_started = true;
    auto window = make_window(options);
    if (!window) return std::unexpected(window.error());
    session.window = *window;
    glfwSetWindowUserPointer(session.window, &session);
    install_callbacks(session.window);

    auto renderer = Renderer::create(session.window);
    if (!renderer) return std::unexpected(renderer.error());
    session.renderer = std::move(*renderer);

    session.context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is persisted
    io.LogFilename = nullptr;
    if (!ImGui_ImplGlfw_InitForVulkan(session.window, true)) {
        return std::unexpected("ImGui's GLFW back end can't start");
    }
    session.glfw_backend = true;
    glfwSetKeyCallback(session.window, forward_key);
    if (auto started = session.renderer->start_imgui(); !started) return started;

    session.repaint.attach([] { glfwPostEmptyEvent(); });
    if (setup) {
        if (auto done = setup(session.repaint); !done) return done;
    }
    if (auto uploaded = session.renderer->upload_fonts(); !uploaded) return uploaded;
    glfwShowWindow(session.window);

    const Repaint& repaint = session.repaint;
    Happenings& happenings = session.happenings;
    const int after_input = 1 + std::max(0, options.follow_up_frames);
    int frames_owed = 1;
    FrameCauses causes{.first = true};  // of the next frame
    std::uint64_t drawn = 0;
    while (glfwWindowShouldClose(session.window) != GLFW_TRUE) {
        if (frames_owed == 0) {
            const auto deadline = repaint.next_deadline();
            if (options.resting) options.resting(deadline);
            wait_for_something(deadline);
        } else {
            glfwPollEvents();
        }
        if (glfwWindowShouldClose(session.window) == GLFW_TRUE) break;

        const Repaint::Due due = repaint.take_due(Clock::now());
        if (happenings.resized) session.renderer->mark_out_of_date();
        if (happenings.input) frames_owed = std::max(frames_owed, after_input);
        if (due || happenings.exposed || happenings.resized) frames_owed = std::max(frames_owed, 1);
        causes.input = causes.input || happenings.input;
        causes.requested = causes.requested || due.requested;
        causes.fell_due = causes.fell_due || due.fell_due;
        causes.exposed = causes.exposed || happenings.exposed;
        causes.resized = causes.resized || happenings.resized;
        happenings = {};
        if (frames_owed == 0) continue;

        const auto ready = session.renderer->make_ready();
        if (!ready) return std::unexpected(ready.error());
        if (!*ready) {  // minimised: nothing to draw until it has an area again
            frames_owed = 0;
            causes = {};
            continue;
        }
        const Clock::time_point began = Clock::now();
        ImGui_ImplVulkan_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ShellFrame frame(session.window, repaint, ++drawn, causes);
        if (draw) draw(frame);
        --frames_owed;
        release_held_keys(session.window);
        const FrameCauses drawn_for = causes;
        // Frames still owed now are the follow-ups of an input.
        causes = {.follow_up = frames_owed > 0};

        ImDrawData* data = ImGui::GetDrawData();
        if (data == nullptr || !data->Valid || data->DisplaySize.x <= 0 ||
            data->DisplaySize.y <= 0) {
            continue;
        }
        const auto shown = session.renderer->draw(data, options.clear);
        if (!shown) return std::unexpected(shown.error());
        if (!*shown) {
            frames_owed = std::max(frames_owed, 1);  // rebuilt, then drawn again at once
            causes.redrawn = true;
        } else if (options.drawn) {
            options.drawn(drawn, Clock::now() - began, drawn_for);
        }
    }
    return {};
}

}  // namespace vokra_daxel::gui

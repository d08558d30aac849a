/*
 * Starts a private Xvfb server for GUI tests and drives it through external X tools (xdotool,
 * xprop, xwininfo, import), each run as a child process whose environment points at that server.
 * The constructor blocks until the server reports its display number, and every other method
 * depends on the resulting `display_`. The destructor stops the server. Xlib is used directly only
 * to add key mappings before typing. Screenshots are written as PNG files by `import`, then
 * decoded and reduced to three bytes per pixel for colour checks.
 */
#include "installer/gui/tests/xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <ostream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "installer/gui/window_icon.hpp"

// Last: Xlib defines short names (None, Status, Bool) as macros.
#include <X11/Xlib.h>

namespace vokra_daxel::gui::testing {

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Used where the test's own setup can't go on: it prints to stderr and aborts the whole process
// instead of failing a single test.
[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "xvfb test helper: %s\n", what.c_str());
    std::abort();
}

// The program's full path when it is on PATH.
std::optional<fs::path> on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    // With PATH unset, the search falls back to "/usr/bin:/bin".
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry, as in "/bin::/usr/bin", stands for the current folder.
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        // The first executable match in PATH order wins.
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Returns -1 when the label is absent. Otherwise atoi skips the spaces after the label, so "Width:
// 640" gives 640.
int number_after(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + label.size());
}

}  // namespace

// `int{}` makes each byte print as a number rather than a character, and setw is repeated because
// it applies only to the next output. For example {0x17, 0x1A, 0x20} prints as #171A20.
void PrintTo(const Rgb& colour, std::ostream* out) {
    *out << '#' << std::hex << std::uppercase << std::setfill('0') << std::setw(2)
         << int{colour.red} << std::setw(2) << int{colour.green} << std::setw(2) << int{colour.blue}
         << std::dec;
}

// For example 640x480+10+20.
void PrintTo(const Geometry& geometry, std::ostream* out) {
    *out << geometry.width << 'x' << geometry.height << '+' << geometry.x << '+' << geometry.y;
}

Rgb Screenshot::at(int x, int y) const {
    // Points off the screen read as black, so `count` over an area reaching past the edge counts
    // those points as black.
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    // For example, at width 1280 the point (2, 1) starts at byte (1*1280 + 2) * 3 = 3846.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

int Screenshot::count(const Geometry& area, Rgb colour, int tolerance) const {
    // The tolerance is inclusive and applies to each channel, so tolerance 2 accepts 0x15 to 0x19
    // for a channel of 0x17.
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    int found = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const Rgb seen = at(x, y);
            if (near(seen.red, colour.red) && near(seen.green, colour.green) &&
                near(seen.blue, colour.blue)) {
                ++found;
            }
        }
    }
    return found;
}

std::optional<std::string> Xvfb::missing() {
    // The tools are checked in this order, and only the first missing one is reported.
    for (const char* tool : {"Xvfb", "xdotool", "xprop", "xwininfo", "import"}) {
        if (!on_path(tool)) {
            return std::string(tool) +
                   " is not installed, so the running window is not tested "
                   "(scripts/setup installs it)";
        }
    }
    if (!fs::exists(lavapipe_icd)) {
        return std::string("lavapipe (") + lavapipe_icd +
               ") is not installed, so the running "
               "window is not tested (scripts/setup installs mesa-vulkan-drivers)";
    }
    return std::nullopt;
}

Xvfb::Xvfb(int width, int height) {
    const auto program = on_path("Xvfb");
    if (!program) broken("Xvfb is not installed");
    // The server writes its display number to `ready[1]`, the one end it inherits.
    int ready[2];
    if (::pipe(ready) != 0) broken("pipe");
    ::fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    // The server's output and errors are discarded.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd lets the server pick a free display number and write it to that descriptor.
    // -noreset keeps it from resetting when its last client disconnects.
    pid_ = vokra_daxel_testkit::start_child(*program,
                                            {"-displayfd", std::to_string(ready[1]), "-screen", "0",
                                             screen, "-nolisten", "tcp", "-noreset"},
                                            vokra_daxel_testkit::this_environment(), quiet, quiet);
    ::close(quiet);
    ::close(ready[1]);

    // Xvfb writes its display number and a line feed once it accepts clients.
    std::string number;
    // A single 90 s deadline covers every read; the time left is recomputed on each round.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(90);
    // The number may arrive split over several reads, so reading goes on until the line feed.
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        pollfd stream{ready[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&stream, 1, static_cast<int>(left.count())) <= 0) {
            // A poll interrupted by a signal is retried with the time that is left.
            if (errno == EINTR) continue;
            broken("Xvfb did not get ready");
        }
        char buffer[32];
        const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
        // A read of 0 means the server closed its end, that is, it ended before writing the line
        // feed.
        if (n <= 0) broken("Xvfb ended before it was ready");
        number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ready[0]);
    // For example "42\n" gives ":42".
    display_ = ":" + number.substr(0, number.find('\n'));
}

Xvfb::~Xvfb() {
    // `pid_` stays -1 unless a server was started.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Asks the server to end, waits up to 60 s, then falls back to `end_group` and waits again.
    if (!vokra_daxel_testkit::wait_for_end(pid_, std::chrono::seconds(60))) {
        vokra_daxel_testkit::end_group(pid_);
        vokra_daxel_testkit::wait_for_end(pid_, std::chrono::seconds(60));
    }
}

EnvironmentMap Xvfb::environment() const {
    EnvironmentMap environment = vokra_daxel_testkit::this_environment();
    environment.erase("WAYLAND_DISPLAY");
    environment["DISPLAY"] = display_;
    // The Vulkan loader reads this variable, so only the lavapipe driver is offered.
    environment["VK_ICD_FILENAMES"] = lavapipe_icd;
    return environment;
}

ChildRun Xvfb::tool(const std::string& name, const std::vector<std::string>& arguments) const {
    const auto program = on_path(name);
    // A missing tool aborts here, whereas `missing()` is the check meant to skip tests.
    if (!program) broken(name + " is not installed");
    vokra_daxel_testkit::ChildOptions options;
    options.environment = environment();
    // Each tool run is limited to 60 s.
    options.limit = std::chrono::seconds(60);
    return vokra_daxel_testkit::run_child(*program, arguments, options);
}

// A non-zero exit adds a non-fatal test failure with the full command line and the tool's errors,
// yet the output is still returned and the caller carries on with it.
std::string Xvfb::must(const std::string& name, const std::vector<std::string>& arguments) const {
    const ChildRun run = tool(name, arguments);
    if (run.status != 0) {
        std::string words = name;
        for (const std::string& argument : arguments) words += " " + argument;
        ADD_FAILURE() << words << " failed: " << run.err;
    }
    return run.out;
}

std::optional<WindowId> Xvfb::find_window(const std::string& title,
                                          std::chrono::milliseconds limit) const {
    return find(title, nullptr, limit);
}

std::optional<WindowId> Xvfb::find_window(const std::string& title,
                                          const vokra_daxel_testkit::Watched& program,
                                          std::chrono::milliseconds limit) const {
    return find(title, &program, limit);
}

std::optional<WindowId> Xvfb::find(const std::string& title,
                                   const vokra_daxel_testkit::Watched* program,
                                   std::chrono::milliseconds limit) const {
    std::optional<WindowId> found;
    const auto waited = vokra_daxel_testkit::wait_until(
        [&] {
            // Polled every 50 ms. A run counts only when it succeeded and printed at least one id,
            // and the first id printed is taken.
            const ChildRun run = tool("xdotool", {"search", "--onlyvisible", "--name", title});
            std::istringstream ids(run.out);
            WindowId id;
            if (run.status == 0 && ids >> id) found = id;
            return found.has_value();
        },
        program, limit, std::chrono::milliseconds(50));
    // Without a watched program, a timeout returns nothing and the caller decides whether that
    // fails the test.
    if (!waited && program != nullptr)
        ADD_FAILURE() << "no window titled " << title << ": " << waited.why;
    return found;
}

std::string Xvfb::window_class(const WindowId& window) const {
    // xprop prints e.g. `WM_CLASS(STRING) = "inst", "cls"` plus a line feed; the part after " = "
    // up to the last character that is not a line feed is kept. Output without " = " is returned
    // whole.
    const std::string out = property(window, "WM_CLASS");
    const auto equals = out.find(" = ");
    return equals == std::string::npos
               ? out
               : out.substr(equals + 3, out.find_last_not_of('\n') - equals - 2);
}

std::string Xvfb::property(const WindowId& window, const std::string& name,
                           const std::string& format) const {
    // -len raises the number of bytes xprop reads, so long properties come back whole.
    std::vector<std::string> arguments = {"-len", "4000000", "-id", window};
    // With a format, "-f NAME FORMAT" goes before the property name.
    if (!format.empty()) arguments.insert(arguments.end(), {"-f", name, format});
    arguments.push_back(name);
    return must("xprop", arguments);
}

std::string Xvfb::size_hints(const WindowId& window) const {
    return must("xprop", {"-id", window, "WM_NORMAL_HINTS"});
}

Geometry Xvfb::geometry(const WindowId& window) const {
    const std::string out = must("xwininfo", {"-id", window});
    // Fields are in Geometry's order x, y, width, height; a label xwininfo did not print gives -1.
    return {number_after(out, "Absolute upper-left X:"),
            number_after(out, "Absolute upper-left Y:"), number_after(out, "Width:"),
            number_after(out, "Height:")};
}

void Xvfb::move_mouse(const WindowId& window, int x, int y) const {
    // xdotool's --sync waits for the pointer to move, which it never does when it is there
    // already (it gives up after 15 s): a move to where it stands is left out.
    const Geometry where = geometry(window);
    const std::string at = must("xdotool", {"getmouselocation", "--shell"});
    // Window-relative points are made absolute: a window at (100, 50) and a point (10, 20) are
    // skipped when the pointer already stands at (110, 70).
    if (number_after(at, "X=") == where.x + x && number_after(at, "Y=") == where.y + y) return;
    note_input();
    must("xdotool",
         {"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)});
}

void Xvfb::click(const WindowId& window, int x, int y, int button) const {
    move_mouse(window, x, y);
    note_input();
    // Clicks wherever the pointer now is, which is the requested point whether or not it had to
    // move.
    must("xdotool", {"click", std::to_string(button)});
}

void Xvfb::give_keys(const std::string& text) const {
    // The key symbols of the characters beyond ASCII: Latin-1 as they are, others as Unicode.
    std::vector<KeySym> wanted;
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t code_point = 0;
        const std::size_t length = vokra_daxel_base::utf8::decode(text, at, code_point);
        // Advances at least one byte, so a decode that consumes nothing can't loop forever.
        at += std::max<std::size_t>(length, 1);
        // ASCII characters are left to the existing keyboard.
        if (code_point < 0x80) continue;
        // X's Unicode key symbols are 0x1000000 plus the code point: é (U+00E9) gives 0xE9, €
        // (U+20AC) gives 0x10020AC.
        const KeySym symbol = code_point <= 0xFF ? code_point : 0x1000000 + code_point;
        if (std::ranges::find(wanted, symbol) == wanted.end()) wanted.push_back(symbol);
    }
    if (wanted.empty()) return;
    Display* server = XOpenDisplay(display_.c_str());
    if (server == nullptr) {
        ADD_FAILURE() << "the X server " << display_ << " can't be reached";
        return;
    }
    int low = 0, high = 0, per_key = 0;
    XDisplayKeycodes(server, &low, &high);
    // One snapshot of the whole map, with `per_key` symbols for each keycode.
    KeySym* map = XGetKeyboardMapping(server, static_cast<KeyCode>(low), high - low + 1, &per_key);
    const auto free = [&](int code) {
        for (int i = 0; i < per_key; ++i)
            if (map[(code - low) * per_key + i] != NoSymbol) return false;
        return true;
    };
    // The scan only moves forward, so each new symbol gets a distinct keycode even though the
    // snapshot is not refreshed after a change.
    int code = low;
    for (KeySym symbol : wanted) {
        // Symbols that already have a key are skipped.
        if (XKeysymToKeycode(server, symbol) != 0) continue;
        while (code <= high && !free(code)) ++code;
        if (code > high) {
            ADD_FAILURE() << "no free key left for " << text;
            break;
        }
        XChangeKeyboardMapping(server, code, 1, &symbol, 1);
        ++code;
    }
    XFree(map);
    // Flushes the changes to the server before xdotool starts typing.
    XSync(server, False);
    XCloseDisplay(server);
}

void Xvfb::type(const WindowId& window, const std::string& text,
                std::chrono::milliseconds delay) const {
    give_keys(text);
    note_input();
    must("xdotool", {"windowfocus", "--sync", window});
    // "--" keeps text that starts with '-' from being read as an option.
    must("xdotool", {"type", "--delay", std::to_string(delay.count()), "--", text});
}

void Xvfb::key(const WindowId& window, const std::string& keys) const {
    note_input();
    must("xdotool", {"windowfocus", "--sync", window});
    // "--" keeps key names that start with '-' from being read as options.
    must("xdotool", {"key", "--", keys});
}

void Xvfb::resize(const WindowId& window, int width, int height) const {
    note_input();
    // --sync waits until the window has the new size.
    must("xdotool",
         {"windowsize", "--sync", window, std::to_string(width), std::to_string(height)});
}

Screenshot Xvfb::screenshot(const fs::path& file) const {
    fs::create_directories(file.parent_path());
    must("import", {"-window", "root", file.native()});
    Screenshot shot;
    std::string bytes;
    // An unreadable file leaves `bytes` empty, so decoding fails below.
    if (FILE* png = std::fopen(file.c_str(), "rb")) {
        char buffer[65536];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, png)) > 0) bytes.append(buffer, n);
        std::fclose(png);
    }
    const auto image =
        decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!image) {
        ADD_FAILURE() << "the screenshot " << file << " can't be read";
        // On failure the screenshot is empty (0x0), and `at` then reads black everywhere.
        return shot;
    }
    shot.width = image->width;
    shot.height = image->height;
    shot.rgb.reserve(static_cast<std::size_t>(image->width) * image->height * 3);
    // Keeps the first three of every four decoded bytes.
    for (std::size_t i = 0; i < image->pixels.size(); i += 4) {
        shot.rgb.insert(shot.rgb.end(), image->pixels.begin() + static_cast<std::ptrdiff_t>(i),
                        image->pixels.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    }
    return shot;
}

}  // namespace vokra_daxel::gui::testing

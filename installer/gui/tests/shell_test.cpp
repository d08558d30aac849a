// The shell's failures that need no display: the window can't open and says why, without
// running the setup or drawing a frame.

#include "installer/gui/shell.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vokra_daxel::gui {
namespace {

// Sets the display variables for one test and puts them back afterwards.
class DisplayVariables {
public:
    // The current values are read before they are overwritten, and the destructor puts them back,
    // so a later test sees the environment as it was.
    DisplayVariables(std::optional<std::string> display, std::optional<std::string> wayland)
        : display_(read("DISPLAY")), wayland_(read("WAYLAND_DISPLAY")) {
        write("DISPLAY", display);
        write("WAYLAND_DISPLAY", wayland);
    }
    ~DisplayVariables() {
        write("DISPLAY", display_);
        write("WAYLAND_DISPLAY", wayland_);
    }

private:
    static std::optional<std::string> read(const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    // An empty optional unsets the variable, which is not the same as setting it to an empty
    // value; the tests check both.
    static void write(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    std::optional<std::string> display_;
    std::optional<std::string> wayland_;
};

// Counts calls to the setup and to the frame callback, to show that a display failure is found
// before either runs.
struct Calls {
    int setups = 0;
    int frames = 0;
};

std::expected<void, std::string> run_counting(Calls& calls) {
    return run_shell(
        ShellOptions{},
        [&](const Repaint&) -> std::expected<void, std::string> {
            ++calls.setups;
            return {};
        },
        [&](ShellFrame&) { ++calls.frames; });
}

TEST(ShellTest, WithoutADisplayTheWindowCantOpenAndSaysSo) {
    const std::optional<std::string> unset;
    // Both variables unset, DISPLAY empty, and both empty: each is reported as unset.
    for (const auto& [display, wayland] :
         {std::pair{unset, unset}, std::pair{std::optional<std::string>(""), unset},
          std::pair{std::optional<std::string>(""), std::optional<std::string>("")}}) {
        DisplayVariables variables(display, wayland);
        Calls calls;
        const auto ran = run_counting(calls);
        ASSERT_FALSE(ran.has_value());
        EXPECT_EQ(ran.error(), "no display: DISPLAY and WAYLAND_DISPLAY are unset");
        EXPECT_EQ(calls.setups, 0);
        EXPECT_EQ(calls.frames, 0);
    }
}

TEST(ShellTest, ADisplayNobodyServesGivesTheWindowSystemsReason) {
    // An X display number that is not normally in use; the test is skipped if that display's
    // socket exists, since something might then answer it.
    const std::string number = "32761";
    if (std::filesystem::exists("/tmp/.X11-unix/X" + number))
        GTEST_SKIP() << "display :" << number << " exists";
    DisplayVariables variables(":" + number, std::nullopt);
    Calls calls;
    const auto ran = run_counting(calls);
    ASSERT_FALSE(ran.has_value());
    // The window system's own reason is passed on after the "no display: " prefix.
    EXPECT_EQ(ran.error(), "no display: X11: Failed to open display :" + number);
    EXPECT_EQ(calls.setups, 0);
    EXPECT_EQ(calls.frames, 0);
}

}  // namespace
}  // namespace vokra_daxel::gui

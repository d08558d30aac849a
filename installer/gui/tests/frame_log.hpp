#pragma once
// Reading the running window's frame log (VOKRA_DAXEL_FRAME_LOG=texts): a "frame" line after
// each frame shown, followed by one "text <x> <y> <width> <height> #RRGGBBAA <text>" line per
// text the frame drew, in window points.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/gui/tests/window_program.hpp"

namespace vokra_daxel::gui::testing {

// One text a frame drew.
struct LoggedText {
    int x = 0, y = 0, width = 0, height = 0;
    std::string colour;  // #RRGGBBAA
    std::string text;

    int centre_x() const { return x + width / 2; }
    int centre_y() const { return y + height / 2; }
};

// The texts of the newest frame whose log is surely complete: the last frame once no line has
// come for a moment (or when it is the only one), else the one before it, whose texts are out.
std::vector<LoggedText> last_frame_texts(const std::vector<OutputLine>& lines);

// The first text that is exactly the wanted one (a copy, which outlives the list), or none.
std::optional<LoggedText> find_logged(const std::vector<LoggedText>& texts,
                                      std::string_view wanted);

// The texts one per line with their place and colour, for test messages.
std::string logged_listing(const std::vector<LoggedText>& texts);

// Waits until a frame drew the text and the window then rested (or kept drawing, as a spinner
// does): the texts of that frame. None when no frame drew it within the limit.
std::optional<std::vector<LoggedText>> wait_for_text(
    WindowProgram& program, std::string_view wanted,
    std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace vokra_daxel::gui::testing

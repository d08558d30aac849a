#pragma once
// Reading the running window's frame log (VOKRA_DAXEL_FRAME_LOG=texts): each frame shown is a
// "frame <number> …" line followed by one "text <x> <y> <width> <height> #RRGGBBAA <text>" line
// per text it drew, in window coordinates; "rest …" lines tell when the window waits.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/gui/tests/window_program.hpp"

namespace vokra_daxel::gui::testing {

// One text of a frame.
struct LoggedText {
    int x = 0, y = 0, width = 0, height = 0;
    std::string colour;  // "#RRGGBBAA"
    std::string text;

    int centre_x() const { return x + width / 2; }
    int centre_y() const { return y + height / 2; }
};

// The texts of the last frame whose log is surely complete: the last one once another line
// (the window's rest, or the next frame) follows its texts, else the one before it.
std::vector<LoggedText> last_frame_texts(const std::vector<OutputLine>& lines);

// The first text that is exactly the text, or null; every one of them.
const LoggedText* find_text(const std::vector<LoggedText>& texts, std::string_view text);
std::vector<LoggedText> find_all(const std::vector<LoggedText>& texts, std::string_view text);

// The texts one per line with their place and colour, for failure messages.
std::string listing(const std::vector<LoggedText>& texts);

// Waits at most `limit` for a frame whose texts satisfy the condition; those texts, or none.
std::optional<std::vector<LoggedText>> wait_for_frame(
    const WindowProgram& program,
    const std::function<bool(const std::vector<LoggedText>&)>& condition,
    std::chrono::milliseconds limit = WindowProgram::patience);

}  // namespace vokra_daxel::gui::testing

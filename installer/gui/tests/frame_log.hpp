#pragma once
// Reading the running window's frame log (VOKRA_DAXEL_FRAME_LOG=texts): each frame shown is a
// "frame <number> …" line followed by one "text <x> <y> <width> <height> #RRGGBBAA <text>" line
// per text it drew, in window coordinates; "rest …" lines tell when the window waits. And the
// steps the tests of the running window share: opening it, waiting for a text or for rest.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/gui/tests/window_program.hpp"
#include "installer/gui/tests/xvfb.hpp"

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

// Starts `executable` as `program` on the X server and waits for its window titled "Vokra Daxel"
// and its first frame, at most `limit` for each; from then on `acted` holds where the program's
// log stood each time the server was sent input. The window; none, the test failed, when it
// did not come.
std::optional<WindowId> open_window(Xvfb& x, std::optional<WindowProgram>& program,
                                    std::optional<std::size_t>& acted,
                                    const std::filesystem::path& executable,
                                    const std::vector<std::string>& arguments,
                                    const vokra_daxel_testkit::EnvironmentMap& environment,
                                    std::chrono::milliseconds limit = WindowProgram::patience);

// The texts of a frame that satisfies the condition (`what` says what it shows), or that drew
// the text; none, the test failed, when no such frame came.
std::vector<LoggedText> wait_for_texts(
    const WindowProgram& program, std::string_view what,
    const std::function<bool(const std::vector<LoggedText>&)>& condition,
    std::chrono::milliseconds limit = WindowProgram::patience);
std::vector<LoggedText> wait_for_text(const WindowProgram& program, std::string_view text,
                                      std::chrono::milliseconds limit = WindowProgram::patience);

// The texts of the window once it has taken in the input sent at line `acted` (without one,
// once its start is done) and rests with nothing due; the test fails when it never rests.
std::vector<LoggedText> texts_at_rest(WindowProgram& program, std::optional<std::size_t> acted);

}  // namespace vokra_daxel::gui::testing

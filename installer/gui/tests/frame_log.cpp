/*
 * Reads the running window's frame log to learn what its last complete frame drew, and builds the
 * tests' shared steps on that. last_frame_texts does the parsing, and the find helpers and listing
 * work on its result. wait_for_frame re-reads that result until a condition holds, and
 * wait_for_texts and wait_for_text make a timeout into a test failure. open_window comes first: it
 * makes each input record the log's length in acted, and texts_at_rest then waits past that point.
 */
#include "installer/gui/tests/frame_log.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace vokra_daxel::gui::testing {

std::vector<LoggedText> last_frame_texts(const std::vector<OutputLine>& lines) {
    // Indices of every frame header, in log order; only the last two are used below.
    std::vector<std::size_t> frames;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text.starts_with("frame ")) frames.push_back(i);
    std::vector<LoggedText> texts;
    if (frames.empty()) return texts;
    // A frame's log is complete once a line other than its texts follows it: the next frame,
    // or the window's rest.
    bool complete = false;
    // Example: in [frame 1, text A, frame 2, text B] nothing follows text B, so frame 2 may still
    // be growing and frame 1's text A is returned; a rest line after text B would make frame 2
    // complete.
    for (std::size_t i = frames.back() + 1; i < lines.size() && !complete; ++i)
        complete = !lines[i].text.starts_with("text ");
    // A single frame still being written gives no texts rather than a partial list.
    if (!complete && frames.size() < 2) return texts;
    const std::size_t start = complete ? frames.back() : frames[frames.size() - 2];
    // A complete last frame is read to the log's end, so trailing rest lines fall in the range and
    // are dropped by the word check below.
    const std::size_t end = complete ? lines.size() : frames.back();
    for (std::size_t i = start + 1; i < end; ++i) {
        std::istringstream line(lines[i].text);
        std::string word;
        LoggedText text;
        line >> word >> text.x >> text.y >> text.width >> text.height >> text.colour;
        if (word != "text") continue;
        // Drops the one separator after the colour, so the text keeps any further spaces of its
        // own.
        line.get();
        std::getline(line, text.text);
        texts.push_back(text);
    }
    return texts;
}

// The pointer points into texts and is valid only while that vector lives unchanged.
const LoggedText* find_text(const std::vector<LoggedText>& texts, std::string_view wanted) {
    for (const LoggedText& text : texts)
        if (text.text == wanted) return &text;
    return nullptr;
}

std::vector<LoggedText> find_all(const std::vector<LoggedText>& texts, std::string_view wanted) {
    std::vector<LoggedText> found;
    for (const LoggedText& text : texts)
        if (text.text == wanted) found.push_back(text);
    return found;
}

std::string listing(const std::vector<LoggedText>& texts) {
    std::string all;
    for (const LoggedText& text : texts)
        all += std::to_string(text.x) + "," + std::to_string(text.y) + " " + text.colour + " " +
               text.text + "\n";
    return all;
}

std::optional<std::vector<LoggedText>> wait_for_frame(
    const WindowProgram& program,
    const std::function<bool(const std::vector<LoggedText>&)>& condition,
    std::chrono::milliseconds limit) {
    std::optional<std::vector<LoggedText>> found;
    program.wait_for(
        [&] {
            std::vector<LoggedText> texts = last_frame_texts(program.lines());
            if (!condition(texts)) return false;
            // Keeps the texts that satisfied the condition, so the caller gets that very frame and
            // not one logged after the wait ended.
            found = std::move(texts);
            return true;
        },
        "a frame that drew what the test waits for", limit);
    return found;
}

std::optional<WindowId> open_window(Xvfb& x, std::optional<WindowProgram>& program,
                                    std::optional<std::size_t>& acted,
                                    const std::filesystem::path& executable,
                                    const std::vector<std::string>& arguments,
                                    const vokra_daxel_testkit::EnvironmentMap& environment,
                                    std::chrono::milliseconds limit) {
    program.emplace(executable, arguments, environment);
    acted.reset();
    // The handler holds references to program and acted, so both must outlive the X server's use
    // of it; it stores the log's line count just before each input.
    x.before_input = [&program, &acted] {
        if (program) acted = program->lines().size();
    };
    std::optional<WindowId> window = x.find_window("^Vokra Daxel$", *program, limit);
    if (!window) return std::nullopt;
    if (!program->wait_for_line("frame 1 ", 0, limit)) {
        ADD_FAILURE() << "the window never drew its first frame";
        return std::nullopt;
    }
    return window;
}

std::vector<LoggedText> wait_for_texts(
    const WindowProgram& program, std::string_view what,
    const std::function<bool(const std::vector<LoggedText>&)>& condition,
    std::chrono::milliseconds limit) {
    if (auto texts = wait_for_frame(program, condition, limit)) return *texts;
    ADD_FAILURE() << "no frame showed " << what << "; the last one drew:\n"
                  << listing(last_frame_texts(program.lines()));
    return {};
}

std::vector<LoggedText> wait_for_text(const WindowProgram& program, std::string_view text,
                                      std::chrono::milliseconds limit) {
    return wait_for_texts(
        program, "\"" + std::string(text) + "\"",
        [&](const std::vector<LoggedText>& texts) { return find_text(texts, text) != nullptr; },
        limit);
}

std::vector<LoggedText> texts_at_rest(WindowProgram& program, std::optional<std::size_t> acted) {
    const auto rest = acted ? program.wait_for_rest_after_input(*acted) : program.wait_for_rest();
    // An expectation, not an assertion, so the texts of the last complete frame are still returned
    // for the test to check.
    EXPECT_TRUE(rest) << "the window never came to rest; it logged:\n" << program.transcript();
    return last_frame_texts(program.lines());
}

}  // namespace vokra_daxel::gui::testing

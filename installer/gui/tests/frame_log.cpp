#include "installer/gui/tests/frame_log.hpp"

#include <sstream>

namespace vokra_daxel::gui::testing {

std::vector<LoggedText> last_frame_texts(const std::vector<OutputLine>& lines) {
    std::vector<std::size_t> frames;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text.starts_with("frame ")) frames.push_back(i);
    std::vector<LoggedText> texts;
    if (frames.empty()) return texts;
    // A frame's log is complete once a line other than its texts follows it: the next frame,
    // or the window's rest.
    bool complete = false;
    for (std::size_t i = frames.back() + 1; i < lines.size() && !complete; ++i)
        complete = !lines[i].text.starts_with("text ");
    if (!complete && frames.size() < 2) return texts;
    const std::size_t start = complete ? frames.back() : frames[frames.size() - 2];
    const std::size_t end = complete ? lines.size() : frames.back();
    for (std::size_t i = start + 1; i < end; ++i) {
        std::istringstream line(lines[i].text);
        std::string word;
        LoggedText text;
        line >> word >> text.x >> text.y >> text.width >> text.height >> text.colour;
        if (word != "text") continue;
        line.get();
        std::getline(line, text.text);
        texts.push_back(text);
    }
    return texts;
}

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
            found = std::move(texts);
            return true;
        },
        "a frame that drew what the test waits for", limit);
    return found;
}

}  // namespace vokra_daxel::gui::testing

#include "installer/gui/tests/frame_log.hpp"

#include <sstream>
#include <thread>

namespace vokra_daxel::gui::testing {

namespace {

// The texts logged between two line indexes.
std::vector<LoggedText> texts_between(const std::vector<OutputLine>& lines, std::size_t start,
                                      std::size_t end) {
    std::vector<LoggedText> texts;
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

std::vector<std::size_t> frame_lines(const std::vector<OutputLine>& lines) {
    std::vector<std::size_t> frames;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text.starts_with("frame ")) frames.push_back(i);
    return frames;
}

}  // namespace

std::vector<LoggedText> last_frame_texts(const std::vector<OutputLine>& lines) {
    using namespace std::chrono_literals;
    const std::vector<std::size_t> frames = frame_lines(lines);
    if (frames.empty()) return {};
    const bool settled = Clock::now() - lines.back().arrived > 300ms;
    if (settled || frames.size() == 1) return texts_between(lines, frames.back(), lines.size());
    return texts_between(lines, frames[frames.size() - 2], frames.back());
}

std::optional<LoggedText> find_logged(const std::vector<LoggedText>& texts,
                                      std::string_view wanted) {
    for (const LoggedText& text : texts)
        if (text.text == wanted) return text;
    return std::nullopt;
}

std::string logged_listing(const std::vector<LoggedText>& texts) {
    std::string all;
    for (const LoggedText& text : texts)
        all += std::to_string(text.x) + "," + std::to_string(text.y) + " " + text.colour + " " +
               text.text + "\n";
    return all;
}

std::optional<std::vector<LoggedText>> wait_for_text(WindowProgram& program,
                                                     std::string_view wanted,
                                                     std::chrono::milliseconds limit) {
    using namespace std::chrono_literals;
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        // At rest every frame's texts are out; while frames keep coming, the one before the last.
        program.wait_until_quiet(350ms, 1s);
        const std::vector<LoggedText> texts = last_frame_texts(program.lines());
        if (find_logged(texts, wanted)) return texts;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(100ms);
    }
}

}  // namespace vokra_daxel::gui::testing

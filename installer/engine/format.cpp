/*
 * Turns a Format into its state-file text or its display name and back. It also reads a user's
 * list of format words into a sorted set of Formats.
 */
#include "installer/engine/format.hpp"

#include <algorithm>
#include <string>

namespace vokra_daxel {

std::string_view Format::json_text() const { return value_ == Clap ? "clap" : "vst3"; }

std::string_view Format::shown_name() const { return value_ == Clap ? "CLAP" : "VST3"; }

std::optional<Format> Format::from_json_text(std::string_view text) {
    if (text == "clap") return Format(Clap);
    if (text == "vst3") return Format(Vst3);
    return std::nullopt;
}

vokra_daxel_base::json::ReadResult<Format> Format::from_json(vokra_daxel_base::json::Reader& in) {
    TRY_ASSIGN(const std::string text, in.read_enum_text());
    if (const auto format = from_json_text(text)) return *format;
    return std::unexpected(
        in.error_here("unknown variant `" + text + "`, expected `clap` or `vst3`"));
}

std::optional<std::vector<Format>> Format::parse(std::string_view text) {
    std::vector<Format> formats;
    std::size_t start = 0;
    // The bound is inclusive, so text ending in a separator still yields one last empty word,
    // which is skipped. For example, "clap,,vst" gives "clap", "", "vst".
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(" ,+", start);
        if (end == std::string_view::npos) end = text.size();
        std::string word(text.substr(start, end - start));
        start = end + 1;
        if (word.empty()) continue;
        // Only ASCII letters are lowered, so "CLAP" and "Vst3" match, while other bytes stay as
        // they are and fail the comparisons below.
        std::ranges::transform(word, word.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        if (word == "clap") {
            formats.push_back(Clap);
        } else if (word == "vst3" || word == "vst") {
            formats.push_back(Vst3);
        } else if (word == "both" || word == "all") {
            formats.push_back(Clap);
            formats.push_back(Vst3);
        } else {
            return std::nullopt;
        }
    }
    if (formats.empty()) return std::nullopt;
    // "vst3 both" collects Vst3, Clap, Vst3; sorting and erasing repeats leaves Clap, Vst3.
    std::ranges::sort(formats);
    const auto repeats = std::ranges::unique(formats);
    formats.erase(repeats.begin(), repeats.end());
    return formats;
}

}  // namespace vokra_daxel

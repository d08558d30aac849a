#include "installer/cli/format_names.hpp"

#include <algorithm>

namespace vokra_daxel {

std::string format_names(const std::vector<Format>& formats) {
    std::string names;
    for (const Format format : formats) {
        if (!names.empty()) names += " and ";
        names += format.shown_name();
    }
    return names;
}

bool adds_format(const std::vector<Format>& chosen, const Engine& engine) {
    if (!engine.state.formats) return false;
    const std::vector<Format>& stored = *engine.state.formats;
    return std::ranges::any_of(chosen, [&](Format format) {
        return std::ranges::find(stored, format) == stored.end();
    });
}

nlohmann::json formats_json(const std::vector<Format>& formats) {
    nlohmann::json list = nlohmann::json::array();
    for (const Format format : formats) list.push_back(std::string(format.json_text()));
    return list;
}

}  // namespace vokra_daxel

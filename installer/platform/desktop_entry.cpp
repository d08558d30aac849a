#include "installer/platform/desktop_entry.hpp"

#include "installer/core/error.hpp"

namespace vokra_daxel {

namespace {

// The program's path as an Exec argument: inside double quotes a backslash goes before '"', '`',
// '$' and '\'; then every backslash is doubled because entry values are unescaped once more as
// strings, and '%' is doubled so that no launcher reads it as a field code.
std::string exec_argument(std::string_view path) {
    std::string quoted = "\"";
    for (const char c : path) {
        switch (c) {
            case '"': quoted += "\\\\\""; break;
            case '`': quoted += "\\\\`"; break;
            case '$': quoted += "\\\\$"; break;
            case '\\': quoted += "\\\\\\\\"; break;
            case '%': quoted += "%%"; break;
            default: quoted += c;
        }
    }
    return quoted + "\"";
}

}  // namespace

std::optional<std::string> point_desktop_entry(std::string_view entry,
                                               const std::filesystem::path& program) {
    const std::string path = display(program);
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    const std::string exec_line = "Exec=" + exec_argument(path);
    std::string out;
    while (!entry.empty()) {
        const auto feed = entry.find('\n');
        std::string_view line = entry.substr(0, feed);
        entry.remove_prefix(feed == std::string_view::npos ? entry.size() : feed + 1);
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("Exec="))
            out += exec_line;
        else
            out += line;
        out += '\n';
    }
    return out;
}

}  // namespace vokra_daxel

#pragma once
// Launcher entries ("{name}.desktop") of apps, pointed at the installed program.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vokra_daxel {

// The entry text with every line that begins "Exec=" replaced by an Exec line that starts the
// program at `program`, quoted and escaped as launchers read it; line ends become line feeds.
// None when the program's path holds a control character, which no entry can carry.
std::optional<std::string> point_desktop_entry(std::string_view entry,
                                               const std::filesystem::path& program);

}  // namespace vokra_daxel

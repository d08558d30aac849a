#include "installer/files/home_folder.hpp"

#include <unistd.h>

#include <cerrno>

#include "installer/files/placing.hpp"

namespace vokra_daxel {

std::optional<std::filesystem::path> remove_home(const std::filesystem::path& home) {
    // An empty home is the current folder, which is never removed.
    const std::filesystem::path folder = home.empty() ? std::filesystem::path(".") : home;
    for (const std::string_view entry : own_home_entries) remove_any(folder / entry);
    if (::rmdir(folder.c_str()) == 0 || errno == ENOENT) return std::nullopt;
    return folder;
}

}  // namespace vokra_daxel

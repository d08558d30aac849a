// What macOS and Linux share.

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "installer/platform/platform.hpp"

namespace vokra_daxel::platform {

std::optional<std::filesystem::path> user_database_home() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int result = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (result == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (result != 0 || found == nullptr || entry.pw_dir == nullptr || *entry.pw_dir == '\0')
            return std::nullopt;
        return std::filesystem::path(entry.pw_dir);
    }
}

}  // namespace vokra_daxel::platform

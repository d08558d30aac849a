// The Linux side of the platform layer: stand-ins that behave as the macOS tools do.

#include <unistd.h>

#include <cerrno>

#include "installer/platform/platform.hpp"

namespace vokra_daxel::platform {

std::expected<void, SystemError> full_flush(int fd) {
    while (fsync(fd) != 0) {
        if (errno != EINTR) return std::unexpected(SystemError::from_errno(errno));
    }
    return {};
}

std::expected<std::filesystem::path, SystemError> running_executable() {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(SystemError::from(ec));
    return path;
}

Command bundle_copier() {
    // As "ditto source target": the target becomes a copy of the source folder (with -T an
    // existing target folder is copied into, never nested in), links, modes and times kept.
    return {"cp", "-a", "-T", "--"};
}

Command quarantine_clearer() { return {}; }

std::expected<void, SystemError> open_app(const std::filesystem::path& app) {
    return start({"xdg-open", app.native()});
}

}  // namespace vokra_daxel::platform

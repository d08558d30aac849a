// The Linux side of the platform layer: stand-ins that behave as the macOS tools do.

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "installer/platform/platform.hpp"

namespace vokra_daxel::platform {

std::expected<void, SystemError> full_flush(int fd) {
    while (fsync(fd) != 0) {
        if (errno != EINTR) return std::unexpected(SystemError::from_errno(errno));
    }
    return {};
}

std::expected<void, SystemError> random_bytes(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(
                SystemError::from_text(errno > 0 ? "OS Error: " + std::to_string(errno)
                                                 : "errno: did not return a positive value"));
        }
        filled += static_cast<std::size_t>(got);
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

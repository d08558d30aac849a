// The Linux side of the platform layer: stand-ins that behave as the macOS tools do.

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "installer/platform/platform.hpp"

namespace vokra_daxel::platform {

std::expected<void, SystemError> detail::flush_to_device(int fd) { return write_out(fd); }

std::expected<void, SystemError> flush_file_system(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(SystemError::from_errno(errno));
    int code = 0;
    while (::syncfs(fd) != 0) {
        if (errno != EINTR) {
            code = errno;
            break;
        }
    }
    ::close(fd);
    if (code != 0) return std::unexpected(SystemError::from_errno(code));
    detail::report({FileEvent::Kind::FlushFileSystem, path, {}});
    return {};
}

std::expected<void, SystemError> detail::swap_paths(const std::filesystem::path& a,
                                                    const std::filesystem::path& b) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        return std::unexpected(SystemError::from_errno(errno));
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

Command app_opener() { return {"xdg-open"}; }

}  // namespace vokra_daxel::platform

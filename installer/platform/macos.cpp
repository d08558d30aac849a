// The macOS side of the platform layer.

#include <fcntl.h>
#include <mach-o/dyld.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "installer/platform/platform.hpp"

namespace vokra_daxel::platform {

std::expected<void, SystemError> full_flush(int fd) {
    // fsync leaves the data in the drive's cache on macOS; F_FULLFSYNC asks the drive to empty it.
    while (fcntl(fd, F_FULLFSYNC) == -1) {
        if (errno != EINTR) return std::unexpected(SystemError::from_errno(errno));
    }
    return {};
}

std::expected<void, SystemError> random_bytes(std::span<std::uint8_t> bytes) {
    ::arc4random_buf(bytes.data(), bytes.size());  // never fails
    return {};
}

std::expected<std::filesystem::path, SystemError> running_executable() {
    std::uint32_t size = 0;
    (void)_NSGetExecutablePath(nullptr, &size);  // learns the size the path needs
    std::string buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
        return std::unexpected(SystemError::from_errno(ENAMETOOLONG));
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return std::filesystem::path(buffer);
}

Command bundle_copier() { return {"ditto"}; }

Command quarantine_clearer() { return {"xattr", "-dr", "com.apple.quarantine"}; }

std::expected<void, SystemError> open_app(const std::filesystem::path& app) {
    return start({"open", app.native()});
}

}  // namespace vokra_daxel::platform

// The macOS side of the platform layer.

#include <fcntl.h>
#include <mach-o/dyld.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "installer/platform/platform.hpp"

namespace vokra_daxel::platform {

namespace {
// fsync leaves the data in the drive's cache on macOS; F_FULLFSYNC asks the drive to empty it.
std::expected<void, SystemError> full_fsync(int fd) {
    while (fcntl(fd, F_FULLFSYNC) == -1) {
        if (errno != EINTR) return std::unexpected(SystemError::from_errno(errno));
    }
    return {};
}
}  // namespace

std::expected<void, SystemError> detail::flush_to_device(int fd) { return full_fsync(fd); }

std::expected<void, SystemError> flush_file_system(const std::filesystem::path& path) {
    // The files were handed to the drive one by one (write_out); one full flush of any file on
    // the volume empties the drive's cache of them all.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(SystemError::from_errno(errno));
    auto flushed = full_fsync(fd);
    ::close(fd);
    TRY(flushed);
    detail::report({FileEvent::Kind::FlushFileSystem, path, {}});
    return {};
}

std::expected<void, SystemError> detail::swap_paths(const std::filesystem::path& a,
                                                    const std::filesystem::path& b) {
    if (::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) != 0)
        return std::unexpected(SystemError::from_errno(errno));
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

Command app_opener() { return {"open"}; }

}  // namespace vokra_daxel::platform

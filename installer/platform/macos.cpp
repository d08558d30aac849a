// The macOS side of the platform layer.

#include <fcntl.h>

#include <cerrno>

#include "installer/platform/platform.hpp"

namespace vokra_daxel::platform {

std::expected<void, SystemError> full_flush(int fd) {
    // fsync leaves the data in the drive's cache on macOS; F_FULLFSYNC asks the drive to empty it.
    while (fcntl(fd, F_FULLFSYNC) == -1) {
        if (errno != EINTR) return std::unexpected(SystemError::from_errno(errno));
    }
    return {};
}

}  // namespace vokra_daxel::platform

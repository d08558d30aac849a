// The Linux side of the platform layer.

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

}  // namespace vokra_daxel::platform

/*
 * Implements the owned descriptor's closing and moving, the loop that writes a whole buffer, and
 * the creation of a fresh file for writing.
 */
#include "installer/files/descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vokra_daxel {

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // A self-move keeps the descriptor; closing first would leave it holding a closed number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::expected<void, SystemError> Descriptor::close() {
    const int fd = fd_;
    // Cleared before the call, so the destructor never closes the number again, even after a
    // failed close.
    fd_ = -1;
    if (::close(fd) != 0) return std::unexpected(SystemError::from_errno(errno));
    return {};
}

std::expected<void, SystemError> write_all(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::from_errno(errno));
        }
        if (written == 0) {
            return std::unexpected(SystemError::from_text("failed to write whole buffer"));
        }
        bytes += written;
        // written is positive here, so the cast can't wrap: 10 bytes with 4 written leaves 6,
        // starting at the fifth byte.
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

int create_new_file(const std::filesystem::path& path) {
    // A leftover (or a link planted there) goes; what can't be removed, a folder for one, is
    // the failure.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

}  // namespace vokra_daxel

#include "installer/files/home_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vokra_daxel {

HomeLock::HomeLock(HomeLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HomeLock& HomeLock::operator=(HomeLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

HomeLock::~HomeLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

Result<HomeLock> HomeLock::take(const std::filesystem::path& home) {
    const std::filesystem::path file = home / lock_file_name;
    // Never inherited by a started program, which would otherwise hold the lock on after us.
    HomeLock lock(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!lock.held()) return std::unexpected(io_error_at_errno(file));
    while (::flock(lock.fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK)
            return std::unexpected(io_error_at(
                home.empty() ? std::filesystem::path(".") : home,
                SystemError::from_text("another Vokra Daxel is working in this folder")));
        return std::unexpected(io_error_at_errno(file));
    }
    return lock;
}

}  // namespace vokra_daxel

#include "installer/files/home_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vokra_daxel {

namespace {

// How often the lock is taken anew on a file that replaced the one locked before giving up: a
// holder removes the file only as it lets go, so more than a few rounds means a busy folder.
constexpr int lock_rounds = 64;

Error busy_at(const std::filesystem::path& home) {
    return io_error_at(home.empty() ? std::filesystem::path(".") : home,
                       SystemError::from_text("another Vokra Daxel is working in this folder"));
}

// Only a regular file is locked: a link, a folder, a named pipe, a socket or a device in its
// place is refused at once.
Error not_regular(const std::filesystem::path& file) {
    return io_error_at(file, SystemError::from_text("not a regular file"));
}

// Whether the path is missing or a regular file (links not followed).
bool is_regular_or_missing(const std::filesystem::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return true;
    return S_ISREG(st.st_mode);
}

// Whether the open file is the one the path names now (links not followed).
bool still_at_path(int fd, const std::filesystem::path& file) {
    struct stat held {
    }, there{};
    return ::fstat(fd, &held) == 0 && ::lstat(file.c_str(), &there) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

}  // namespace

HomeLock::HomeLock(HomeLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), file_(std::move(other.file_)) {}

HomeLock& HomeLock::operator=(HomeLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        file_ = std::move(other.file_);
    }
    return *this;
}

HomeLock::~HomeLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

Result<HomeLock> HomeLock::take(const std::filesystem::path& home) {
    return detail::take_observed(home, {});
}

Result<HomeLock> detail::take_observed(const std::filesystem::path& home,
                                       const std::function<void()>& after_open) {
    const std::filesystem::path file = home / lock_file_name;
    for (int round = 0; round < lock_rounds; ++round) {
        // Never inherited by a started program, which would otherwise hold the lock on after us;
        // never waiting, as opening a named pipe would until someone writes to it.
        const int fd =
            ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            if (!is_regular_or_missing(file)) return std::unexpected(not_regular(file));
            return std::unexpected(io_error_at(file, SystemError::from_errno(error)));
        }
        HomeLock lock(fd, file);
        struct stat st {};
        if (::fstat(fd, &st) != 0) return std::unexpected(io_error_at_errno(file));
        if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular(file));
        if (after_open) after_open();
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno == EWOULDBLOCK) return std::unexpected(busy_at(home));
            return std::unexpected(io_error_at_errno(file));
        }
        if (still_at_path(fd, file)) return lock;
    }
    return std::unexpected(busy_at(home));
}

void HomeLock::remove() {
    if (fd_ < 0) return;
    if (still_at_path(fd_, file_)) (void)::unlink(file_.c_str());
    ::close(std::exchange(fd_, -1));
}

}  // namespace vokra_daxel

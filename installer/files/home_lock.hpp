#pragma once
// One process at a time works in the program's home folder: the engine holds an exclusive lock
// on a file there for as long as it is open, and a second process fails at once.

#include <filesystem>
#include <string_view>

#include "installer/core/error.hpp"

namespace vokra_daxel {

// The lock file in the home folder; one of the program's own files there.
inline constexpr std::string_view lock_file_name = "daxel.lock";

// The exclusive lock on a home folder, released when the value goes (or the process ends).
class HomeLock {
public:
    HomeLock() = default;
    HomeLock(HomeLock&& other) noexcept;
    HomeLock& operator=(HomeLock&& other) noexcept;
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;
    ~HomeLock();

    // Takes the lock on the existing home folder without waiting: Error::Io "{home}: another
    // Vokra Daxel is working in this folder" when another process holds it, or the lock file's
    // own error when it can't be opened or locked.
    static Result<HomeLock> take(const std::filesystem::path& home);

    bool held() const { return fd_ >= 0; }

private:
    explicit HomeLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace vokra_daxel

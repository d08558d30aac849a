#include "installer/files/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "installer/files/descriptor.hpp"

namespace vokra_daxel {

namespace {

std::unexpected<SystemError> refused(const struct stat& st, std::uint64_t limit) {
    if (!S_ISREG(st.st_mode)) return std::unexpected(SystemError::from_text("not a regular file"));
    return std::unexpected(
        SystemError::from_text("larger than " + std::to_string(limit) + " bytes"));
}

bool acceptable(const struct stat& st, std::uint64_t limit) {
    return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit;
}

}  // namespace

std::expected<std::string, SystemError> read_file(const std::filesystem::path& path,
                                                  std::uint64_t limit) {
    // Looked at before it is opened: opening a pipe waits for a writer, and opening a device
    // may do anything.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(SystemError::from_errno(errno));
    if (!acceptable(st, limit)) return refused(st, limit);
    // Non-blocking, so that a pipe put in the file's place meanwhile can't stall the open; it
    // is then refused below.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid()) return std::unexpected(SystemError::from_errno(errno));
    if (::fstat(file.get(), &st) != 0) return std::unexpected(SystemError::from_errno(errno));
    if (!acceptable(st, limit)) return refused(st, limit);

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::from_errno(errno));
        }
        // The file may have grown since it was looked at.
        if (bytes.size() + static_cast<std::size_t>(got) > limit) return refused(st, limit);
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

}  // namespace vokra_daxel

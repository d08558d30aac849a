/*
 * Replaces a JSON file so that a crash leaves a whole file behind. The bytes go to a
 * "json.partial" companion and are fully flushed. Then any existing file is renamed to
 * "json.previous", and the partial file is renamed into place. The order matters: the old contents
 * survive as the previous copy until the new contents are on disk.
 */
#include "installer/durable_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "installer/platform/platform.hpp"

namespace vokra_daxel {

namespace {
// Writes all of bytes, retrying writes interrupted by a signal.
std::expected<void, SystemError> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::from_errno(errno));
        }
        // A write that reports 0 bytes for a non-empty buffer would otherwise loop forever, so it
        // ends with a fixed error.
        if (written == 0) return std::unexpected(SystemError::from_text("failed to write whole buffer"));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Writes and flushes the partial file; it is closed on every path and left behind on failure.
Result<void> write_partial(const std::filesystem::path& partial, std::string_view bytes) {
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(io_error_at_errno(partial));
    auto done = write_all(fd, bytes);
    // The flush runs only after a complete write. The descriptor is closed whether or not either
    // step failed.
    if (done) done = platform::full_flush(fd);
    ::close(fd);
    if (!done) return std::unexpected(io_error_at(partial, done.error()));
    return {};
}
}  // namespace

// replace_extension swaps the last extension and adds the dot. Example: "state.json" with
// "json.partial" gives "state.json.partial".
std::filesystem::path companion(const std::filesystem::path& path, std::string_view extension) {
    return std::filesystem::path(path).replace_extension(extension);
}

Result<void> write_durably(const std::filesystem::path& path, std::string_view bytes) {
    const auto partial = companion(path, "json.partial");
    TRY(write_partial(partial, bytes));

    struct stat info{};
    // Only an existing file is set aside, and the rename replaces any older previous copy. Between
    // the two renames the path briefly does not exist, but its previous copy does.
    if (::stat(path.c_str(), &info) == 0) {
        const auto previous = companion(path, "json.previous");
        if (std::rename(path.c_str(), previous.c_str()) != 0)
            return std::unexpected(io_error_at_errno(previous));
    }
    // If this rename fails, the old contents stay in the previous copy and the new contents stay
    // in the partial file.
    if (std::rename(partial.c_str(), path.c_str()) != 0)
        return std::unexpected(io_error_at_errno(path));
    return {};
}

}  // namespace vokra_daxel

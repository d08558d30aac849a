#pragma once
// The few operating-system services that differ between macOS and Linux. One implementation
// file per system; the build picks the one for the system it builds for.

#include <expected>
#include <filesystem>
#include <optional>

#include "installer/error.hpp"

namespace vokra_daxel::platform {

// Flushes everything written to the open file down to the storage device, the drive's own cache
// included where the system offers that (F_FULLFSYNC on macOS, fsync elsewhere). Retries when
// interrupted by a signal.
std::expected<void, SystemError> full_flush(int fd);

// The current user's home folder as the user database records it; none when the user has no
// entry or the entry names no folder.
std::optional<std::filesystem::path> user_database_home();

}  // namespace vokra_daxel::platform

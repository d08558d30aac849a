#pragma once
// The few operating-system services that differ between macOS and Linux. One implementation
// file per system; the build picks the one for the system it builds for.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "installer/core/error.hpp"

namespace vokra_daxel::platform {

// Flushes everything written to the open file down to the storage device, the drive's own cache
// included where the system offers that (F_FULLFSYNC on macOS, fsync elsewhere). Retries when
// interrupted by a signal.
std::expected<void, SystemError> full_flush(int fd);

// Whether `flush_file_system` alone carries everything written on a file system to the storage
// device (syncfs on Linux). Where it does not (macOS), each file written must first be handed to
// the device with `write_out`, and the flush then empties the drive's cache.
#if defined(__APPLE__)
inline constexpr bool file_system_flush_covers_files = false;
#else
inline constexpr bool file_system_flush_covers_files = true;
#endif

// Hands what was written to the open file or folder to the storage device (fsync), without
// asking the drive to empty its cache. Retries when interrupted by a signal.
std::expected<void, SystemError> write_out(int fd);

// Flushes the file system that holds the path (a folder, or a file) to the storage device:
// syncfs on Linux, which writes every file and folder changed on it and waits for the disk;
// F_FULLFSYNC on macOS, which empties the drive's cache. Retries when interrupted by a signal.
std::expected<void, SystemError> flush_file_system(const std::filesystem::path& path);

// Flushes a folder's own entries (the names renamed into it or out of it) to the storage
// device: fsync of the folder on Linux, F_FULLFSYNC on macOS. Retries when interrupted.
std::expected<void, SystemError> flush_folder(const std::filesystem::path& folder);

// Renames a file or folder as rename(2) does, replacing a file or an empty folder at `to`.
std::expected<void, SystemError> rename_path(const std::filesystem::path& from,
                                             const std::filesystem::path& to);

// Swaps two existing paths in one step: what was at `a` is at `b` and the other way round, and
// no moment shows either name missing (renameat2 with RENAME_EXCHANGE on Linux, renamex_np with
// RENAME_SWAP on macOS). Both lie on one file system. Fails with the system's error; where the
// file system can't swap (`cannot_exchange`), nothing changed.
std::expected<void, SystemError> exchange_paths(const std::filesystem::path& a,
                                                const std::filesystem::path& b);

// Whether an error of `exchange_paths` says that the system or the file system has no such swap
// (EINVAL, ENOSYS, ENOTSUP), so that a caller may replace the path in two renames instead.
bool cannot_exchange(const SystemError& error);

// What the layer did to the disk, as a watcher sees it.
struct FileEvent {
    enum class Kind {
        FlushFile,        // full_flush of an open file (no path)
        FlushFileSystem,  // flush_file_system of `path`
        FlushFolder,      // flush_folder of `path`
        Rename,           // rename_path from `path` to `to`
        Exchange,         // exchange_paths of `path` and `to`
    };
    Kind kind;
    std::filesystem::path path;
    std::filesystem::path to;
};

// Hands every later flush and rename of this layer to the watcher, after it succeeded, on the
// thread that made it; an empty watcher stops watching. For tests that check the order in which
// the program's files reach the disk; set it while no other thread works on files.
void watch_files(std::function<void(const FileEvent&)> watcher);

namespace detail {
// Tells the watcher, when there is one.
void report(const FileEvent& event);
// What each system does for the operations above, without telling the watcher: the full flush
// of an open file or folder, and the exchange of two paths.
std::expected<void, SystemError> flush_to_device(int fd);
std::expected<void, SystemError> swap_paths(const std::filesystem::path& a,
                                            const std::filesystem::path& b);
}  // namespace detail

// Fills the bytes from the system's source of random bytes (getrandom on Linux, arc4random_buf on
// macOS); goes on after interruptions.
std::expected<void, SystemError> random_bytes(std::span<std::uint8_t> bytes);

// The current user's home folder as the user database records it; none when the user has no
// entry or the entry names no folder.
std::optional<std::filesystem::path> user_database_home();

// The path of the running program's executable as the system reports it.
std::expected<std::filesystem::path, SystemError> running_executable();

// A program and its arguments, program first. A program without "/" is looked up in PATH.
// Arguments reach the program unchanged: no shell is involved.
using Command = std::vector<std::string>;

// How a child process ended: its exit code after a normal exit, none when a signal ended it.
struct Exit {
    std::optional<int> code;

    // A normal exit with code 0.
    bool success() const { return code == 0; }
};

// Starts the command with the program's own standard streams and working folder and waits for
// it to end. Fails only when it can't be started.
std::expected<Exit, SystemError> run_and_wait(const Command& command);

// Starts the command without waiting for it, in `working_folder` when given; the started
// process is nobody's child to wait for. Fails when it can't be started (a missing program or
// working folder).
std::expected<void, SystemError> start(
    const Command& command,
    const std::optional<std::filesystem::path>& working_folder = std::nullopt);

// The tool that copies an application bundle, as a command to which the source and the target
// are appended: "ditto" on macOS; "cp -a" copying the folder itself to the target on Linux.
Command bundle_copier();

// The tool that clears the download quarantine below a bundle, as a command to which the
// bundle's path is appended; empty where the system has no quarantine (Linux).
Command quarantine_clearer();

// The tool that opens an installed app the way the desktop does, as a command to which the
// app's path is appended: "open" on macOS, "xdg-open" on Linux.
Command app_opener();

// Opens an installed app with the opener (a stand-in in tests) without waiting for it.
std::expected<void, SystemError> open_app(const std::filesystem::path& app,
                                          const Command& opener = app_opener());

}  // namespace vokra_daxel::platform

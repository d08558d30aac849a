#pragma once
// The file helpers that place unpacked files, remove them again, list and measure them.
// None keeps state between calls.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "installer/core/error.hpp"

namespace vokra_daxel {

// Moves `from` to `to`. An existing copy at `to` is first set aside under `aside_path(to)`,
// removed after success and moved back after a failure; when the rename fails (another volume),
// the tree is copied to a sibling named with ".vokra-new" appended, renamed into place when
// whole, and the source removed.
Result<void> put(const std::filesystem::path& from, const std::filesystem::path& to);

// `put`, leaving the set-aside copy of what was at `to` in place for the caller, who removes it
// once the new copy is on the disk (`flush_placed`) or moves it back with `put_back`. Gives the
// set-aside path, none when nothing was at `to`. A failure moves the former copy back itself.
Result<std::optional<std::filesystem::path>> put_keeping_aside(const std::filesystem::path& from,
                                                               const std::filesystem::path& to);

// Moves the set-aside copy of a path back under its name, removing what stands there first (as
// `remove_whole` does). Never fails: a copy that can't go back stays under its set-aside name.
void put_back(const std::filesystem::path& path);

// Carries what was placed at the paths (files and whole folders) to the storage device, flushing
// each file system they lie on once (on macOS each file is handed to the drive first). A failure
// is Error::Io naming the folder, or the path, that could not be flushed.
Result<void> flush_placed(const std::vector<std::string>& paths);

// Carries the removal of what the folders held to the storage device, so that nothing removed
// comes back after a power cut: each file system they lie on is flushed once (on macOS each
// folder is handed to the drive first). A folder that is gone itself is passed over (the folder
// that held it is to be named too). A failure is Error::Io naming the folder.
Result<void> flush_removed(const std::vector<std::filesystem::path>& folders);

// The set-aside sibling of a path: its last component with ".vokra-old" appended.
std::filesystem::path aside_path(const std::filesystem::path& path);

// The sibling a new copy is made under before it takes a path's place: its last component with
// ".vokra-new" appended.
std::filesystem::path incoming_path(const std::filesystem::path& path);

// Puts the whole copy made at `incoming_path(target)` in place of `target`, so that a whole copy
// stands at `target` at every moment, through a power cut too: the new copy is carried to the
// storage device first, then the two are exchanged in one step (where the file system can't
// exchange, the former copy is renamed to its set-aside name and the new one into place), and
// the folder is flushed. The former copy is left under its set-aside name for the caller to
// remove; without one, the new copy is renamed into place. An older set-aside copy goes first.
// Error::Io naming `target` (or the folder that could not be flushed); the former copy then
// still stands at `target`, except when the flush after the exchange failed.
Result<void> swap_into_place(const std::filesystem::path& target);

// Replaces the file at the path with the bytes in one rename: they are written to its
// `incoming_path` (created new, never through a link), flushed to the storage device and renamed
// over the path, so that a crash or power cut leaves the former file or the new one, whole. The
// folder is not flushed. Error::Io naming the path; the new file is removed then.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

// Copies a file, or a folder with everything below it, from `from` to `to`. Files keep their
// permission bits; a symbolic link is made again as a link with the same target.
std::expected<void, SystemError> copy_all(const std::filesystem::path& from,
                                          const std::filesystem::path& to);

// Removes a file, a link or a whole folder tree; a link to a folder goes, not what it points to.
// Folders in the tree that the process owns but may not write are opened up when that is what
// holds the removal back. Never fails: what can't be removed stays.
void remove_any(const std::filesystem::path& path);

// The sibling a path is renamed to while it is being removed: its last component with
// ".vokra-gone" appended.
std::filesystem::path gone_path(const std::filesystem::path& path);

// Removes a path as `remove_any` does, after renaming it to `gone_path`, so that a removal cut
// short never leaves half a bundle under the real name. Folders below it that their owner (this
// process) made read-only are opened up first. Error::Io naming what stays (the renamed path)
// when something can't be removed.
Result<void> remove_whole(const std::filesystem::path& path);

// Removes the set-aside copies (".vokra-old") directly inside a folder. Sub-folders are not
// searched, and no other name is touched: a name with another of the program's suffixes may be
// the user's own, so those are settled by `settle_aside` at the paths the program records.
// Never fails.
void sweep_aside(const std::filesystem::path& folder);

// Finishes what a crash interrupted at a path the program placed and still records: a removal
// cut short (`gone_path`, also of its set-aside copy) is completed, an unfinished copy
// (".vokra-new") goes, and a set-aside copy (`aside_path`) is moved back when the path itself is
// missing. A set-aside copy beside a path that is there stays. Never fails.
void settle_aside(const std::filesystem::path& path);

// `settle_aside` of a path that a recorded installation placed: a set-aside copy beside the path
// is a former copy that the installation could not remove, and goes (through its removal name).
// Never fails.
void settle_recorded(const std::filesystem::path& path);

// Settles a path that an installation cut short was placing and that no installed product
// records: a set-aside copy of what stood there goes back over what the installation placed;
// without one, what stands there goes (through its removal name). Unfinished copies and removals
// cut short go too. Never fails.
void settle_unrecorded(const std::filesystem::path& path);

// `settle_aside` of a path that an installation placed: its set-aside copy goes back also over
// what stands at the path. An installation removes its set-aside copies only once what it placed
// is on the disk, just before it records it, so a copy still there means that the state does not
// record what stands at the path, which may not have reached the disk. (A set-aside copy is
// removed through its own removal name, never in place, so what carries the set-aside name is
// always whole; a removal of it cut short is finished here.) Never fails.
void settle_installed(const std::filesystem::path& path);
// Appends every file below a folder, at any depth, to `list`; folders themselves are not
// appended. A symbolic link is appended as an entry of its own and never descended into.
std::expected<void, SystemError> files_below(const std::filesystem::path& folder,
                                             std::vector<std::filesystem::path>& list);

// The one folder a folder wraps: folder/name when the folder holds exactly one entry and that
// entry is a folder, otherwise the folder itself.
std::filesystem::path single_folder(const std::filesystem::path& folder);

// The bytes of a file, or of all files below a folder (lengths, not allocated blocks); a
// symbolic link counts its own size; 0 for a missing path.
std::uint64_t disk_usage(const std::filesystem::path& path);

namespace detail {
// `put` calling `between_renames` after the old copy was set aside and before the new one is
// moved in. Only tests use this, to stop a process at that moment.
Result<void> put_observed(const std::filesystem::path& from, const std::filesystem::path& to,
                          const std::function<void()>& between_renames);
// The same keeping the set-aside copy, as `put_keeping_aside` does.
Result<std::optional<std::filesystem::path>> put_observed_keeping_aside(
    const std::filesystem::path& from, const std::filesystem::path& to,
    const std::function<void()>& between_renames);
// `swap_into_place` exchanging with `exchange` instead of the platform's; tests hand it one that
// refuses, as a file system without the exchange does.
using Exchange = std::function<std::expected<void, SystemError>(const std::filesystem::path&,
                                                               const std::filesystem::path&)>;
Result<void> swap_into_place(const std::filesystem::path& target, const Exchange& exchange);
}  // namespace detail

}  // namespace vokra_daxel

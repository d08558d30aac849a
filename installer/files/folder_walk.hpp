#pragma once
// Walking every entry below a folder with bounded memory: one folder open at a time, links
// never followed, and a depth that no real bundle or library comes near.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "installer/core/error.hpp"

namespace vokra_daxel {

// How deep below the folder it starts from a walk lists entries, and how deep an unpacked
// archive may place them.
inline constexpr std::size_t folder_depth_limit = 128;

// One entry met by a walk: its path, its metadata read without following links, and its depth
// (1 for an entry directly in the walked folder).
struct WalkEntry {
    std::filesystem::path path;
    mode_t mode = 0;
    std::uint64_t size = 0;
    std::size_t depth = 0;

    bool is_folder() const;
    bool is_link() const;
};

// Gives every entry below a folder, depth first in listing order, each folder before what it
// holds. A folder is listed whole and closed before its entries are given, so only one folder
// is open at a time; the entries still to give are kept as names, each with the folders that
// hold it written once, so what the walk holds grows with the entries, not with their depth.
class FolderWalk {
public:
    explicit FolderWalk(std::filesystem::path folder);

    // The next entry, or none at the end. An error when a folder can't be listed, an entry
    // can't be looked at, or a folder at the depth limit holds anything; the walk goes on after
    // an error with what is left (the failed folder's entries are skipped).
    std::expected<std::optional<WalkEntry>, SystemError> next();

private:
    // A listed folder whose entries are being given.
    struct Level {
        std::string folder;  // its path, ending in "/"
        std::vector<std::string> names;
        std::size_t next = 0;  // the first name not given yet
        std::size_t depth = 0;
    };
    std::vector<Level> levels_;
    // A folder to list before the walk goes on, with its depth.
    std::optional<std::string> to_list_;
    std::size_t to_list_depth_ = 0;
};

}  // namespace vokra_daxel

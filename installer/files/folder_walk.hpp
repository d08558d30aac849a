#pragma once
// Walking every entry below a folder with bounded memory: one folder open at a time, links
// never followed, and a depth that no real bundle or library comes near.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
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
// is open at a time; the entries still to give are kept as paths.
class FolderWalk {
public:
    explicit FolderWalk(std::filesystem::path folder);

    // The next entry, or none at the end. An error when a folder can't be listed, an entry
    // can't be looked at, or a folder at the depth limit holds anything; the walk goes on after
    // an error with what is left (the failed folder's entries are skipped).
    std::expected<std::optional<WalkEntry>, SystemError> next();

private:
    struct Pending {
        std::filesystem::path path;
        std::size_t depth;
        bool list;  // a folder whose entries are still to be read
    };
    std::vector<Pending> pending_;
};

}  // namespace vokra_daxel

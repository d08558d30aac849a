#pragma once
// Clearing the program's home folder when everything is removed. The folder may be one the user
// named, holding the user's own files, so only the program's own entries go.

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "installer/files/home_lock.hpp"

namespace vokra_daxel {

// What the program itself keeps in its home folder: its state and feedback files with their
// companions, in the order they are removed. A file's companions go before the file itself:
// readers fall back to the previous copy only when the file is missing, so a removal cut short
// never brings back an older copy (one that still records a removed product).
inline constexpr std::array<std::string_view, 7> own_home_files = {
    "state.json.partial",    "state.json.previous",    "state.json.broken", "state.json",
    "feedback.json.partial", "feedback.json.previous", "feedback.json"};

// The names of what the program itself makes in the home folder's "downloads" and "staging"
// folders: besides the partial files (names ending in ".partial"), the downloaded archives and
// the staging folders of the products it knows.
struct OwnTemporaries {
    std::set<std::string> archives;  // file names in "downloads"
    std::set<std::string> staging;   // folder names in "staging"
};

// The folders that stay after the home folder was cleared, because they hold files that are not
// the program's (or can't be removed).
struct HomeKept {
    std::vector<std::filesystem::path> folders;  // "downloads" and "staging", in that order
    std::optional<std::filesystem::path> home;   // the home folder itself
};

// Removes the program's own entries from the home folder: its files, and in "downloads" and
// "staging" only what it made there; each of those two folders goes when that left it empty.
// The lock file goes last, by the holder of the lock: `lock` when the caller holds it (it is
// let go then, so the caller must do no more work there), else the lock when it can be taken.
// Then the home folder goes when it is empty. Never fails.
HomeKept remove_home(const std::filesystem::path& home, const OwnTemporaries& own = {},
                     HomeLock lock = {});

}  // namespace vokra_daxel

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

namespace vokra_daxel {

// What the program itself keeps in its home folder: its state and feedback files with their
// companions, and its lock file, which goes last.
inline constexpr std::array<std::string_view, 8> own_home_files = {
    "state.json",    "state.json.partial",    "state.json.previous",    "state.json.broken",
    "feedback.json", "feedback.json.partial", "feedback.json.previous", "daxel.lock"};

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
// "staging" only what it made there; each of those two folders, and then the home folder, goes
// when that left it empty. Never fails.
HomeKept remove_home(const std::filesystem::path& home, const OwnTemporaries& own = {});

}  // namespace vokra_daxel

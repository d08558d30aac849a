#pragma once
// Whether a path lies in a folder, judged by the paths' components alone (no file is looked at).

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vokra_daxel {

// Whether the path is the folder or lies below it; repeated and trailing separators don't count.
bool starts_with_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

// Whether either of the two paths is the other or lies below it.
bool touches_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

// Whether the path lies below the folder and is not the folder itself.
bool strictly_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// Path texts split by whether they lie in some folder, each list in the paths' order.
struct PathSplit {
    std::vector<std::string> inside;   // a folder itself or below one
    std::vector<std::string> outside;  // all others
};
// Splits the path texts by whether they start with one of the folders, component by component.
PathSplit split_below_roots(const std::vector<std::string>& paths,
                            const std::vector<std::filesystem::path>& folders);

// Whether a path the program recorded is one it may act on: a full path that lies strictly below
// one of the folders (spelled as the folder is), reached from it through plain names alone, so
// no "." or ".." component, no empty one (a repeated or final "/") and no NUL byte. Anything
// else read back from the program's files is damage, never a target: "{home}/.",
// "{content}/x/../..", "..", a relative path, a path outside the folders.
bool lies_plainly_below(std::string_view path, const std::vector<std::filesystem::path>& folders);

// Drops from a list of recorded paths, held as texts or as paths, every one that does not lie
// plainly below one of the folders; gives how many it dropped.
template <class Path>
std::size_t drop_paths_not_below(std::vector<Path>& paths,
                                 const std::vector<std::filesystem::path>& folders) {
    return std::erase_if(paths, [&](const Path& path) {
        if constexpr (std::is_same_v<Path, std::filesystem::path>) {
            return !lies_plainly_below(path.native(), folders);
        } else {
            return !lies_plainly_below(path, folders);
        }
    });
}

}  // namespace vokra_daxel

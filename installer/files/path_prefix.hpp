#pragma once
// Whether a path lies in a folder, judged by the paths' components alone (no file is looked at).

#include <filesystem>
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

}  // namespace vokra_daxel

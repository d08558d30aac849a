#pragma once
// Whether a path lies in a folder, judged by the paths' components alone (no file is looked at).

#include <filesystem>

namespace vokra_daxel {

// Whether the path is the folder or lies below it; repeated and trailing separators don't count.
bool starts_with_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

// Whether the path lies below the folder and is not the folder itself.
bool strictly_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace vokra_daxel

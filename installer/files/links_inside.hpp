#pragma once
// Whether the symbolic links in a tree lead only to what the tree itself holds.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "installer/core/error.hpp"

namespace vokra_daxel {

// Whether the link at root/parts (named components, no "." or ".."), followed through every
// link it meets on the way, stays inside root at each step: no absolute target, no ".." above
// root, at most 40 links.
bool link_stays_inside(const std::filesystem::path& root, std::vector<std::string> parts);

// The first link in `tree` (the tree itself when it is a link) that leads outside it, as
// link_stays_inside decides; none when every link stays inside. An error when the tree can't be
// walked (see FolderWalk).
std::expected<std::optional<std::filesystem::path>, SystemError> link_leading_outside(
    const std::filesystem::path& tree);

}  // namespace vokra_daxel

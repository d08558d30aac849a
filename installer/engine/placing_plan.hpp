#pragma once
// Where the unpacked files of a build go, worked out before anything is moved, so that a build
// that can't be placed whole changes nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/index.hpp"
#include "installer/core/error.hpp"
#include "installer/engine/format.hpp"
#include "installer/files/path_list.hpp"
#include "installer/platform/places.hpp"

namespace vokra_daxel {

// One unpacked file or folder and the place it goes.
struct Move {
    std::filesystem::path from;
    std::filesystem::path to;
};

// A launcher entry to write into the menu folder.
struct LauncherEntry {
    std::filesystem::path file;
    std::string text;
};

// Content: every file below `root` goes to its place relative to `root` below `destination`.
// The files are found by walking the tree as they are placed, never listed all at once.
struct ContentFiles {
    std::filesystem::path root;
    std::filesystem::path destination;
};

// Everything one build places, in placing order: the moves, the content files, the entry.
struct Placing {
    std::vector<Move> moves;
    std::optional<ContentFiles> content;
    std::optional<LauncherEntry> entry;
};

// Decides by the product's kind where each thing below the unpacked root goes: content files
// under the product's folder, plug-in bundles of the formats in effect, presets under
// "factory", an app into the apps folder with its launcher entry when a menu folder is set.
// Refuses a plug-in build without a bundle for the formats and a target that the state file
// could not record.
Result<Placing> plan_placing(const Places& places, const vokra_daxel_index::Product& product,
                             std::string_view version, const std::vector<Format>& formats,
                             const std::filesystem::path& root);

// Puts every content file in place, appending each placed path to `placed` and each one whose
// former copy was set aside to `aside` (`put_keeping_aside`: the set-aside copies stay for the
// caller). Stops at the first failure; what was placed before it is in `placed` and `aside`.
Result<void> place_content(const ContentFiles& content, PathList& placed,
                           std::vector<std::string>& aside);

// Refuses a tree holding a symbolic link that leads outside it, followed link by link, as it
// will be placed: a bundle (named `bundle`, which is also how the link is named from) moves as
// a whole, content files (no bundle: "the archive") keep their places relative to one another.
Result<void> check_links_inside(const std::filesystem::path& tree,
                                const std::optional<std::string>& bundle);

// Refuses a product name that is not one plain path component and a version text holding "/"
// or NUL, before either is used in a path.
Result<void> check_names(const vokra_daxel_index::Product& product, std::string_view version);

// Refuses a version text holding "/" or NUL, which can't be part of a folder's name; the product
// is named in the error.
Result<void> check_version_name(std::string_view product, std::string_view version);

}  // namespace vokra_daxel

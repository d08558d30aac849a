#include <unistd.h>

#include "installer/engine/engine.hpp"
#include "installer/engine/recorded_paths.hpp"
#include "installer/files/path_prefix.hpp"
#include "installer/files/placing.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;

RecordedPaths::RecordedPaths(const State& state) {
    for (const auto& [id, installed] : state.installed)
        paths_.insert(installed.paths.begin(), installed.paths.end());
}

bool RecordedPaths::touch(const fs::path& path) const {
    // Paths order component by component, so those below the path follow it at once.
    const auto below = paths_.lower_bound(path);
    if (below != paths_.end() && starts_with_folder(*below, path)) return true;
    for (fs::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (paths_.contains(folder)) return true;
        if (folder == folder.parent_path()) break;  // the root
    }
    return false;
}

Result<void> Engine::take_out(const fs::path& path) const { return take_out_all({path.native()}); }

Result<void> Engine::take_out_all(const std::vector<std::string>& paths) const {
    if (paths.empty()) return {};  // nothing to judge: the recorded paths are not gathered
    const RecordedPaths recorded(state);
    const std::vector<fs::path> folders = product_folders(places);
    Result<void> result;
    std::vector<fs::path> emptied;  // the folders that held what went
    for (const std::string& text : paths) {
        // Only a path below the products' folders goes, reached through plain names: anything
        // else is never the program's to remove, wherever the list came from.
        if (!lies_plainly_below(text, folders)) continue;
        const fs::path path(text);
        // Another product's file, and the program's own files, stay.
        if (recorded.touch(path) || touches_folder(path, places.home)) continue;
        if (auto removed = remove_whole(path); !removed && result) result = std::move(removed);
        if (emptied.empty() || emptied.back() != path.parent_path())
            emptied.push_back(path.parent_path());
        if (!strictly_inside(path, places.content)) continue;
        for (fs::path folder = path.parent_path(); strictly_inside(folder, places.content);
             folder = folder.parent_path()) {
            if (::rmdir(folder.c_str()) != 0) break;
            emptied.push_back(folder.parent_path());
        }
    }
    // What went stays gone at a power cut before the state that no longer records it is written.
    if (auto flushed = flush_removed(emptied); !flushed && result) result = std::move(flushed);
    return result;
}

}  // namespace vokra_daxel

// What a crash or a power cut interrupted, finished when the engine opens: at the paths the
// state records, and at those it names as being placed or taken out.

#include <algorithm>
#include <string_view>

#include "installer/engine/engine.hpp"
#include "installer/engine/recorded_paths.hpp"
#include "installer/files/folder_walk.hpp"
#include "installer/files/path_prefix.hpp"
#include "installer/files/placing.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view aside_suffix = ".vokra-old";

// The suffixes of the program's own siblings that an installation cut short may leave below a
// content folder: a set-aside copy, an unfinished copy, a removal cut short.
bool has_suffix(const fs::path& path, std::string_view suffix) {
    return std::string_view(path.filename().native()).ends_with(suffix);
}

// Below the folder that an unfinished content installation was placing files into: a set-aside
// copy of a file that no product records (one that stood there before) goes back, and the
// program's unfinished copies and removals go. Recorded files are settled already.
void settle_content_folder(const fs::path& folder, const RecordedPaths& recorded) {
    std::vector<fs::path> aside, leftovers;
    FolderWalk walk(folder);
    for (;;) {
        auto entry = walk.next();
        if (!entry) continue;  // a part that can't be listed is left as it is
        if (!*entry) break;
        fs::path& path = (*entry)->path;
        if (has_suffix(path, aside_suffix)) {
            aside.push_back(std::move(path));
        } else if (has_suffix(path, ".vokra-new") || has_suffix(path, ".vokra-gone")) {
            leftovers.push_back(std::move(path));
        }
    }
    for (const fs::path& path : leftovers) remove_any(path);
    for (const fs::path& path : aside) {
        std::string original = path.native();
        original.resize(original.size() - aside_suffix.size());
        if (!recorded.holds(original)) put_back(original);
    }
}

}  // namespace

void Engine::settle_interrupted() {
    const RecordedPaths recorded(state);
    // The home folder is never a product's.
    const auto products = [&](const fs::path& path) { return !touches_folder(path, places.home); };
    const auto being_placed = [&](const fs::path& path) {
        return std::ranges::any_of(state.placing, [&](const std::string& placing) {
            return starts_with_folder(path, fs::path(placing));
        });
    };
    // A recorded path that an installation cut short was placing gets its former copy back
    // (over what the installation placed, which may not have reached the disk); at any other, a
    // set-aside copy is a leftover of a recorded installation and goes. Removals cut short and
    // unfinished copies are finished everywhere (one look for each suffix).
    for (const auto& [id, installed] : state.installed) {
        for (const fs::path path : installed.paths) {
            if (!products(path)) continue;
            if (being_placed(path)) {
                settle_installed(path);
            } else {
                settle_recorded(path);
            }
        }
    }
    // What the installation placed where nothing is recorded goes, unless it was content (whose
    // files can't be told from the user's without a list of them all).
    for (const std::string& text : state.placing) {
        const fs::path path(text);
        if (!products(path) || recorded.holds(path)) continue;
        if (strictly_inside(path, places.content)) {
            settle_content_folder(path, recorded);
        } else if (!recorded.touch(path)) {
            settle_unrecorded(path);
        }
    }
    for (const std::string& path : state.taking_out)
        if (products(path) && !recorded.touch(path)) remove_any(gone_path(path));
    (void)take_out_all(state.taking_out);
    state.placing.clear();
    state.taking_out.clear();
}

}  // namespace vokra_daxel

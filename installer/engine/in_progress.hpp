#pragma once
// What an operation makes in the home folder's "downloads" and "staging" folders, named in the
// state while the operation runs.

#include <filesystem>
#include <vector>

#include "installer/engine/engine.hpp"

namespace vokra_daxel {

// Names the paths in the state's "in_progress" before any of them is made (the state is written
// when one is new; a state that can't be written then fails the operation at its own end), so
// that they are known as the program's own whatever becomes of this run. When it ends, those of
// them that are no longer on the disk are dropped again.
class InProgress {
public:
    InProgress(Engine& engine, std::vector<std::filesystem::path> paths);
    InProgress(const InProgress&) = delete;
    InProgress& operator=(const InProgress&) = delete;
    ~InProgress();

    const std::vector<std::filesystem::path>& paths() const { return paths_; }

private:
    Engine& engine_;
    std::vector<std::filesystem::path> paths_;
};

}  // namespace vokra_daxel

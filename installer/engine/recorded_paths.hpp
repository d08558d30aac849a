#pragma once
// Every path the installed products record, to find those a path would touch.

#include <filesystem>
#include <set>

#include "installer/engine/state.hpp"

namespace vokra_daxel {

class RecordedPaths {
public:
    explicit RecordedPaths(const State& state);

    // Whether a recorded path is the path itself.
    bool holds(const std::filesystem::path& path) const { return paths_.contains(path); }
    // Whether a recorded path is the path, lies below it or holds it.
    bool touch(const std::filesystem::path& path) const;

private:
    std::set<std::filesystem::path> paths_;
};

}  // namespace vokra_daxel

#pragma once
// Paths in the order they were added, each once, with membership found in constant time: what
// an installation records as placed, however many files it places.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <unordered_set>
#include <vector>

namespace vokra_daxel {

class PathList {
public:
    PathList();
    PathList(const PathList&) = delete;
    PathList& operator=(const PathList&) = delete;

    // Appends the path unless it is listed already (the same text); true when it was appended.
    bool add(std::filesystem::path path);

    // Whether the path is listed (the same text).
    bool contains(const std::filesystem::path& path);

    const std::vector<std::filesystem::path>& paths() const { return paths_; }

    // The listed paths, in order; the list is empty afterwards.
    std::vector<std::filesystem::path> take();

private:
    // The set holds positions in `paths_`, hashed and compared by the paths' texts, so no path
    // is kept twice and growing the list moves nothing the set refers to.
    struct Hash {
        const std::vector<std::filesystem::path>* paths;
        std::size_t operator()(std::size_t at) const;
    };
    struct Same {
        const std::vector<std::filesystem::path>* paths;
        bool operator()(std::size_t a, std::size_t b) const;
    };

    std::vector<std::filesystem::path> paths_;
    std::unordered_set<std::size_t, Hash, Same> listed_;
};

}  // namespace vokra_daxel

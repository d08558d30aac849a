#pragma once
// Path texts in the order they were added, each once, with membership found in constant time:
// what an installation records as placed, however many files it places.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vokra_daxel {

class PathList {
public:
    PathList();
    PathList(const PathList&) = delete;
    PathList& operator=(const PathList&) = delete;

    // Appends the path's text unless it is listed already; true when it was appended.
    bool add(std::string path);

    // Whether the path's text is listed. Looks it up as it is given: nothing is copied.
    bool contains(std::string_view path) const;

    const std::vector<std::string>& paths() const { return paths_; }

    // The listed texts, in order; the list is empty afterwards.
    std::vector<std::string> take();

private:
    // The set holds positions in `paths_`, hashed and compared by the paths' texts, so no path
    // is kept twice and growing the list moves nothing the set refers to. A text is looked up
    // directly (both take a position or a text).
    struct Hash {
        using is_transparent = void;
        const std::vector<std::string>* paths;
        std::size_t operator()(std::size_t at) const;
        std::size_t operator()(std::string_view text) const;
    };
    struct Same {
        using is_transparent = void;
        const std::vector<std::string>* paths;
        bool operator()(std::size_t a, std::size_t b) const;
        bool operator()(std::size_t a, std::string_view b) const;
        bool operator()(std::string_view a, std::size_t b) const;
    };

    std::vector<std::string> paths_;
    std::unordered_set<std::size_t, Hash, Same> listed_;
};

}  // namespace vokra_daxel

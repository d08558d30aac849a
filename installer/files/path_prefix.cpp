/*
 * Judges by path alone whether paths lie in folders: components_after matches the folder's
 * components against the path's, and the three public tests read the count it gives.
 * lies_plainly_below works on the raw text instead, comparing it with each folder's spelling.
 */
#include "installer/files/path_prefix.hpp"

#include <algorithm>

#include <optional>

namespace vokra_daxel {

namespace fs = std::filesystem;

namespace {

// How many components of the path follow the folder's, or none when the path does not start
// with every component of the folder.
std::optional<int> components_after(const fs::path& path, const fs::path& folder) {
    // A rooted and a relative path never match: "a" is not inside "/a".
    if (path.has_root_directory() != folder.has_root_directory()) return std::nullopt;
    auto p = path.begin();
    const auto skip_empty = [&] {
        while (p != path.end() && p->empty()) ++p;
    };
    for (const fs::path& component : folder) {
        // Iterating "/a/" yields "/", "a" and an empty element, so skipping empties makes "/a/"
        // and "/a" the same folder.
        if (component.empty()) continue;
        skip_empty();
        if (p == path.end() || *p != component) return std::nullopt;
        ++p;
    }
    int after = 0;
    // For "/a/b/c" against "/a" this counts "b" and "c", giving 2.
    for (skip_empty(); p != path.end(); ++p, skip_empty()) ++after;
    return after;
}

}  // namespace

bool starts_with_folder(const fs::path& path, const fs::path& folder) {
    return components_after(path, folder).has_value();
}

bool touches_folder(const fs::path& path, const fs::path& folder) {
    return starts_with_folder(path, folder) || starts_with_folder(folder, path);
}

bool strictly_inside(const fs::path& path, const fs::path& folder) {
    // A non-match and the folder itself both come out false.
    return components_after(path, folder).value_or(0) > 0;
}

PathSplit split_below_roots(const std::vector<std::string>& paths,
                            const std::vector<fs::path>& folders) {
    PathSplit split;
    for (const std::string& text : paths) {
        const fs::path path(text);
        const bool inside = std::ranges::any_of(
            folders, [&](const fs::path& folder) { return starts_with_folder(path, folder); });
        (inside ? split.inside : split.outside).push_back(text);
    }
    return split;
}

bool lies_plainly_below(std::string_view path, const std::vector<fs::path>& folders) {
    if (!path.starts_with('/')) return false;
    // Each component below the folder is a plain name.
    const auto plain_below = [](std::string_view rest) {
        for (std::size_t start = 0;;) {
            // A missing '/' makes the end of the text the end of the name.
            const std::size_t end = std::min(rest.find('/', start), rest.size());
            const std::string_view name = rest.substr(start, end - start);
            if (name.empty() || name == "." || name == ".." ||
                name.find('\0') != std::string_view::npos)
                return false;
            if (end == rest.size()) return true;
            start = end + 1;
        }
    };
    return std::ranges::any_of(folders, [&](const fs::path& folder) {
        std::string_view prefix = folder.native();
        while (prefix.ends_with('/')) prefix.remove_suffix(1);  // "/" itself is left empty
        if (!folder.native().starts_with('/')) return false;
        // For folder "/opt/app", path "/opt/app/x" has '/' at index 8 and leaves "x"; "/opt/apps"
        // fails there. With folder "/", the prefix is empty and "/x" leaves "x".
        return path.size() > prefix.size() + 1 && path.starts_with(prefix) &&
               path[prefix.size()] == '/' && plain_below(path.substr(prefix.size() + 1));
    });
}

}  // namespace vokra_daxel

/*
 * Checks whether symbolic links in a tree resolve to places inside it. link_stays_inside resolves
 * one link's target part by part against a list of names below the root, following each link met
 * on the way. link_leading_outside walks the tree with one open folder per level and runs that
 * check on each link, stopping at the first one that leads outside.
 */
#include "installer/files/links_inside.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <string_view>

#include "installer/files/folder_walk.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;

namespace {

// Caps the links followed in one resolution, so a loop of links ends as leading outside.
constexpr int link_hops_allowed = 40;

std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= keeps empty parts: "a/b/" gives "a", "b", "" and an empty path gives one empty part.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

fs::path under(const fs::path& root, const std::vector<std::string>& parts) {
    fs::path path = root;
    for (const std::string& part : parts) path /= part;
    return path;
}

bool is_link(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

bool link_stays_inside(const fs::path& root, std::vector<std::string> parts) {
    std::deque<std::string> pending;
    int hops = 0;
    const auto follow = [&](const fs::path& link) {
        std::error_code ec;
        const std::string target = fs::read_symlink(link, ec).native();
        // An absolute target counts as outside, as does a link that is the root itself (no parts
        // left).
        if (ec || target.starts_with('/') || ++hops > link_hops_allowed || parts.empty())
            return false;
        // The link's own name goes, because its target is relative to the folder that holds it.
        parts.pop_back();
        const std::vector<std::string> target_parts = split(target);
        // Target parts go before what is still pending: a link "a/l" to "../b" with "c" pending
        // leaves parts ["a"] and pending "..", "b", "c".
        pending.insert(pending.begin(), target_parts.begin(), target_parts.end());
        return true;
    };
    if (!follow(under(root, parts))) return false;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        // Empty parts and "." stay in the same folder.
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." at the root climbs out of the tree.
            if (parts.empty()) return false;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
        const fs::path here = under(root, parts);
        // Only links are followed; any other part, even a missing one, is taken as it stands.
        if (is_link(here) && !follow(here)) return false;
    }
    // Every part resolved without leaving the root.
    return true;
}

namespace {

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};
using OpenFolder = std::unique_ptr<DIR, FolderCloser>;

// The folder `name` inside the open folder `parent` (the folder at `path` without one), opened
// for reading its entries without following a link.
std::expected<OpenFolder, SystemError> open_folder(DIR* parent, const char* name,
                                                   const fs::path& path) {
    // Opening relative to the listed parent with O_NOFOLLOW means a link swapped in for the name
    // fails to open rather than being read.
    const int fd =
        parent != nullptr
            ? ::openat(::dirfd(parent), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
            : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(SystemError::from_errno(errno));
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        const int code = errno;
        ::close(fd);
        return std::unexpected(SystemError::from_errno(code));
    }
    return OpenFolder(folder);
}

}  // namespace

// Reads the tree depth first in listing order, each folder before what it holds (the order of
// FolderWalk), with one open folder per level and each link judged as it is met: memory grows
// with the depth, not with the entries of a folder.
std::expected<std::optional<fs::path>, SystemError> link_leading_outside(const fs::path& tree) {
    struct stat st {};
    if (::lstat(tree.c_str(), &st) != 0) return std::unexpected(SystemError::from_errno(errno));
    if (S_ISLNK(st.st_mode)) return tree;  // a link can't lead inside itself
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
    std::vector<OpenFolder> open;    // the folder being read at each level, the tree first
    std::vector<std::string> parts;  // the names of all but the first, below the tree
    TRY_ASSIGN(OpenFolder top, open_folder(nullptr, nullptr, tree));
    open.push_back(std::move(top));
    const auto path_of = [&](std::string_view name) {
        return under(tree, parts) / std::string(name);
    };
    while (!open.empty()) {
        DIR* folder = open.back().get();
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            if (errno != 0) return std::unexpected(SystemError::from_errno(errno));
            open.pop_back();
            // The tree itself has no entry in parts, so popping it pops nothing.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // open.size() is the entry's depth, so with 129 folders open an entry at depth 129 fails,
        // the same limit as FolderWalk.
        if (open.size() > folder_depth_limit) {
            return std::unexpected(SystemError::from_text(
                "folders nest deeper than " + std::to_string(folder_depth_limit) + " levels"));
        }
        unsigned char type = entry->d_type;
        // Some file systems leave d_type unknown; anything that is neither a link nor a folder is
        // then treated as a file.
        if (type == DT_UNKNOWN) {
            if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return std::unexpected(SystemError::from_errno(errno));
            type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_LNK) {
            parts.emplace_back(name);
            // The name is pushed so that parts names the link itself, then popped again.
            const bool inside = link_stays_inside(tree, parts);
            parts.pop_back();
            if (!inside) return path_of(name);
        } else if (type == DT_DIR) {
            // path_of runs before the name is pushed, so it gives the folder's full path.
            TRY_ASSIGN(OpenFolder below, open_folder(folder, entry->d_name, path_of(name)));
            parts.emplace_back(name);
            open.push_back(std::move(below));
        }
    }
    // No link in the tree leads outside.
    return std::nullopt;
}

}  // namespace vokra_daxel

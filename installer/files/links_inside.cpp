#include "installer/files/links_inside.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <string_view>

#include "installer/files/folder_walk.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;

namespace {

constexpr int link_hops_allowed = 40;

std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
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
        if (ec || target.starts_with('/') || ++hops > link_hops_allowed || parts.empty())
            return false;
        parts.pop_back();
        const std::vector<std::string> target_parts = split(target);
        pending.insert(pending.begin(), target_parts.begin(), target_parts.end());
        return true;
    };
    if (!follow(under(root, parts))) return false;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
        const fs::path here = under(root, parts);
        if (is_link(here) && !follow(here)) return false;
    }
    return true;
}

std::expected<std::optional<fs::path>, SystemError> link_leading_outside(const fs::path& tree) {
    struct stat st {};
    if (::lstat(tree.c_str(), &st) != 0) return std::unexpected(SystemError::from_errno(errno));
    if (S_ISLNK(st.st_mode)) return tree;  // a link can't lead inside itself
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
    FolderWalk walk(tree);
    for (;;) {
        TRY_ASSIGN(std::optional<WalkEntry> entry, walk.next());
        if (!entry) return std::nullopt;
        if (!entry->is_link()) continue;
        std::vector<std::string> parts;
        for (const fs::path& part : entry->path.lexically_relative(tree)) parts.push_back(part);
        if (!link_stays_inside(tree, std::move(parts))) return std::move(entry->path);
    }
}

}  // namespace vokra_daxel

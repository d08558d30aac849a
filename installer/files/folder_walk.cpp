#include "installer/files/folder_walk.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vokra_daxel {

namespace fs = std::filesystem;

namespace {

// The names in a folder, in listing order, without "." and "..".
std::expected<std::vector<std::string>, SystemError> names_in(const fs::path& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return std::unexpected(SystemError::from_errno(errno));
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    const int code = errno;
    ::closedir(listing);
    if (code != 0) return std::unexpected(SystemError::from_errno(code));
    return names;
}

}  // namespace

bool WalkEntry::is_folder() const { return S_ISDIR(mode); }
bool WalkEntry::is_link() const { return S_ISLNK(mode); }

FolderWalk::FolderWalk(fs::path folder) { pending_.push_back({std::move(folder), 0, true}); }

std::expected<std::optional<WalkEntry>, SystemError> FolderWalk::next() {
    while (!pending_.empty()) {
        Pending item = std::move(pending_.back());
        pending_.pop_back();
        if (item.list) {
            auto names = names_in(item.path);
            if (!names) return std::unexpected(std::move(names).error());
            if (names->empty()) continue;
            if (item.depth >= folder_depth_limit) {
                return std::unexpected(SystemError::from_text(
                    "folders nest deeper than " + std::to_string(folder_depth_limit) + " levels"));
            }
            // Reversed, so that the first name is given first.
            for (auto name = names->rbegin(); name != names->rend(); ++name)
                pending_.push_back({item.path / *name, item.depth + 1, false});
            continue;
        }
        struct stat st {};
        if (::lstat(item.path.c_str(), &st) != 0)
            return std::unexpected(SystemError::from_errno(errno));
        if (S_ISDIR(st.st_mode)) pending_.push_back({item.path, item.depth, true});
        return WalkEntry{std::move(item.path), st.st_mode, static_cast<std::uint64_t>(st.st_size),
                         item.depth};
    }
    return std::nullopt;
}

}  // namespace vokra_daxel

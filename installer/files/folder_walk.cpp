/*
 * Implements FolderWalk as a stack of listed folders plus one folder waiting to be listed. next()
 * first lists any waiting folder into a new Level. It then takes the next name from the top level,
 * looks at it without following links, and marks a folder as waiting so that its entries come
 * right after it. A Level is popped once all its names are given.
 */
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
        // Cleared so the end of the listing can be told apart from a failing readdir.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    // Saved before closedir, which may change errno.
    const int code = errno;
    ::closedir(listing);
    if (code != 0) return std::unexpected(SystemError::from_errno(code));
    return names;
}

}  // namespace

bool WalkEntry::is_folder() const { return S_ISDIR(mode); }
bool WalkEntry::is_link() const { return S_ISLNK(mode); }

// The start folder waits at depth 0, so its entries get depth 1.
FolderWalk::FolderWalk(fs::path folder) : to_list_(std::move(folder).native()) {}

std::expected<std::optional<WalkEntry>, SystemError> FolderWalk::next() {
    for (;;) {
        if (to_list_) {
            std::string folder = std::move(*to_list_);
            to_list_.reset();
            auto names = names_in(folder);
            if (!names) return std::unexpected(std::move(names).error());
            // An empty folder pushes no level, so it passes the depth check even at the limit.
            if (names->empty()) continue;
            // A folder given at depth 128 that holds anything is an error: entries reach depth 128
            // but never 129.
            if (to_list_depth_ >= folder_depth_limit) {
                return std::unexpected(SystemError::from_text(
                    "folders nest deeper than " + std::to_string(folder_depth_limit) + " levels"));
            }
            // An empty start path keeps the names relative to the current folder.
            if (!folder.empty() && !folder.ends_with('/')) folder += '/';
            levels_.push_back(Level{std::move(folder), std::move(*names), 0, to_list_depth_});
            continue;
        }
        if (levels_.empty()) return std::nullopt;
        Level& level = levels_.back();
        if (level.next == level.names.size()) {
            levels_.pop_back();
            continue;
        }
        std::string path = level.folder;
        path += level.names[level.next];
        std::string().swap(level.names[level.next]);  // given: its room goes at once
        ++level.next;
        const std::size_t depth = level.depth + 1;
        struct stat st {};
        // The name is already consumed, so after this error the next call goes on with the
        // following name.
        if (::lstat(path.c_str(), &st) != 0) return std::unexpected(SystemError::from_errno(errno));
        if (S_ISDIR(st.st_mode)) {
            to_list_ = path;
            to_list_depth_ = depth;
        }
        return WalkEntry{fs::path(std::move(path)), st.st_mode,
                         static_cast<std::uint64_t>(st.st_size), depth};
    }
}

}  // namespace vokra_daxel

#pragma once
// Small helpers for tests that lay out trees of files.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel::testing {

// Writes a file, creating its missing folders first.
inline void make_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    write_file(path, text);
}

// The permission bits (with the special bits) of a path, links not followed; 0 when missing.
inline unsigned mode_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Whether anything, even a dangling link, carries the name.
inline bool exists_itself(const std::filesystem::path& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

// Every file, folder and link below a folder, by relative path: a file's contents, "<folder>",
// or "-> target" for a link. Empty when the folder is missing.
inline std::map<std::string, std::string> tree(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path path = it->path();
        const std::string name = path.lexically_relative(folder).native();
        if (fs::is_symlink(fs::symlink_status(path))) {
            entries[name] = "-> " + fs::read_symlink(path).native();
        } else if (fs::is_directory(path)) {
            entries[name] = "<folder>";
        } else {
            entries[name] = file_text(path);
        }
    }
    return entries;
}

}  // namespace vokra_daxel::testing

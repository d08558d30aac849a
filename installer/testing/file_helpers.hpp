#pragma once
// Small helpers for tests that lay out trees of files.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "installer/testing/temp_folder.hpp"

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

}  // namespace vokra_daxel::testing

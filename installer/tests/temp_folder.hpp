#pragma once
// A unique temporary folder for one test, removed with everything in it afterwards.

#include <filesystem>
#include <string>

namespace vokra_daxel::test_support {

class TempFolder {
public:
    // Makes a fresh folder below `base` (the system's temporary folder by default).
    explicit TempFolder(const std::filesystem::path& base = std::filesystem::temp_directory_path());
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

// Writes `contents` to a file, creating its folders first.
void write_file(const std::filesystem::path& path, const std::string& contents);

// The whole contents of a file, or "<missing>" when it can't be read.
std::string read_file(const std::filesystem::path& path);

// The permission bits (including special bits) of a path, links not followed.
unsigned mode_of(const std::filesystem::path& path);

}  // namespace vokra_daxel::test_support

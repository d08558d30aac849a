#pragma once
// A unique temporary folder for one test, removed with everything in it afterwards.

#include <filesystem>
#include <string>

namespace vokra_daxel_testkit {

class TempFolder {
public:
    // Makes a fresh folder below `base` (the system's temporary folder unless another file
    // system is wanted); aborts when that fails.
    explicit TempFolder(const std::filesystem::path& base = std::filesystem::temp_directory_path());
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

// The whole content of a file, or "<missing>" when it can't be opened.
std::string file_text(const std::filesystem::path& path);

// Writes a file whole, replacing it.
void write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace vokra_daxel_testkit

// The same helpers under the names the installer's tests use.
namespace vokra_daxel::testing {

using vokra_daxel_testkit::file_text;
using vokra_daxel_testkit::TempFolder;
using vokra_daxel_testkit::write_file;

}  // namespace vokra_daxel::testing

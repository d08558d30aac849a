#pragma once
// A unique temporary folder for one test, removed with everything in it afterwards.

#include <filesystem>

namespace vokra_daxel_testkit {

class TempFolder {
public:
    // Makes a fresh folder under the system's temporary folder; aborts when that fails.
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace vokra_daxel_testkit

/*
 * Makes and removes per-test folders with mkdtemp, and reads and writes whole files in binary
 * mode.
 */
#include "tools/testkit/temp_folder.hpp"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace vokra_daxel_testkit {

TempFolder::TempFolder(const std::filesystem::path& base) {
    // mkdtemp replaces the XXXXXX in place, so the pattern lives in a writable string that
    // afterwards holds the new folder's path.
    std::string pattern = (base / "vokra-daxel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // Errors go into `ignored`, so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace vokra_daxel_testkit

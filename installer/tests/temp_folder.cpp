/*
 * Gives each test its own freshly created scratch folder and deletes it, with everything in it,
 * when the object is destroyed; the free functions write, read and inspect files there.
 */
#include "installer/tests/temp_folder.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace vokra_daxel::test_support {

TempFolder::TempFolder(const std::filesystem::path& base) {
    std::string pattern = (base / "vokra-daxel-test-XXXXXX").native();
    // mkdtemp swaps the X's for a unique suffix in place and creates the folder, so the buffer
    // must be writable and the path is taken only after it succeeds.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + base.native());
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // Tests make folders read-only; open them up again so that everything can go.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Links are skipped because changing permissions through one would alter its target, which
        // may lie outside the folder.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    // Every error goes into ec, so the destructor never throws even when removal fails.
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) throw std::runtime_error("cannot write " + path.native());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned mode_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace vokra_daxel::test_support

/*
 * Finds fixtures under tests/fixtures of the repository and reads whole files as bytes.
 */
#include "tools/testkit/fixtures.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vokra_daxel_testkit {

std::filesystem::path fixture_path(std::string_view name) {
    const char* source = std::getenv("VOKRA_DAXEL_SOURCE");
    // An empty VOKRA_DAXEL_SOURCE counts as unset and falls back to the folder compiled in.
    const std::filesystem::path top = source && *source ? source : VOKRA_DAXEL_SOURCE_DIR;
    return top / "tests" / "fixtures" / name;
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("can't open " + path.string());
    std::string contents{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only bad() marks a read error, because reaching the end sets eof and fail.
    if (in.bad()) return std::unexpected("can't read " + path.string());
    return contents;
}

}  // namespace vokra_daxel_testkit

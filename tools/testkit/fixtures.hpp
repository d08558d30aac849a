#pragma once
// Where tests find the repository's fixtures.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vokra_daxel_testkit {

// tests/fixtures/<name> under the repository top: $VOKRA_DAXEL_SOURCE, or the source folder the
// build was configured from.
std::filesystem::path fixture_path(std::string_view name);

// The whole contents of a file, or a message naming the file.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

}  // namespace vokra_daxel_testkit

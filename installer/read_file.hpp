#pragma once
// Reading a whole file into memory.

#include <expected>
#include <filesystem>
#include <string>

#include "installer/error.hpp"

namespace vokra_daxel {

// The file's bytes, or the system's error from opening or reading it.
std::expected<std::string, SystemError> read_file(const std::filesystem::path& path);

}  // namespace vokra_daxel

#pragma once
// Unpacking a downloaded archive into a staging folder.

#include <filesystem>

#include "installer/core/error.hpp"

namespace vokra_daxel {

// Writes the contents of a gzip-compressed tar (a name ending in ".tar.gz" or ".tgz") or of a
// zip (any other name) into `destination`, creating it when missing and overwriting files in it.
// Entries are streamed; nothing is written outside the destination.
Result<void> unpack(const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace vokra_daxel

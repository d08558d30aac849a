#pragma once
// The one writer of the program's JSON files: a crash or power loss at any moment leaves either
// the old or the new content readable.

#include <filesystem>
#include <string_view>

#include "installer/core/error.hpp"

namespace vokra_daxel {

// The path with its extension replaced, as a JSON file's companions are named:
// "state.json" with "json.previous" gives "state.json.previous".
std::filesystem::path companion(const std::filesystem::path& path, std::string_view extension);

// Replaces the file at path with bytes: writes them to the "json.partial" companion, flushes it
// to the storage device, moves the current file (when there is one) to the "json.previous"
// companion and renames the partial file into place. The folder must exist.
Result<void> write_durably(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vokra_daxel

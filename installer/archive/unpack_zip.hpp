#pragma once
// Unpacking a zip archive.

#include <filesystem>

#include "installer/archive/unpack.hpp"
#include "installer/core/error.hpp"

namespace vokra_daxel {

// Unpacks the zip read from `fd` (not taken over) into the existing folder `destination`, in
// directory order. Names that leave the archive's root fail the unpacking; "__MACOSX" and "._"
// entries are skipped; file data is streamed with its CRC-32 checked; Unix modes are applied.
Result<void> unpack_zip(int fd, const std::filesystem::path& destination, UnpackThreads threads);

}  // namespace vokra_daxel

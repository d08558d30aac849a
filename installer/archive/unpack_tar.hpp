#pragma once
// Unpacking a gzip-compressed tar stream.

#include <filesystem>

#include "installer/archive/unpack.hpp"
#include "installer/core/error.hpp"

namespace vokra_daxel {

// Unpacks the gzip-compressed tar read from `fd` (read through a 32 KiB buffer) into the existing
// folder `destination`. Entry paths are cleaned ("/" and "." dropped, ".." entries skipped),
// permission bits are masked to 0o777, links are made as links; writing through a link and a
// link that is absolute or leads out of the destination fail as Error::Archive.
Result<void> unpack_tar(int fd, const std::filesystem::path& destination, UnpackThreads threads);

}  // namespace vokra_daxel

#pragma once
// Unpacking a downloaded archive into a staging folder.

#include <filesystem>

#include "installer/core/error.hpp"

namespace vokra_daxel {

// Which threads unpacking works on: threads of its own beside the calling one (files are written
// and data inflated while the archive is read), or the calling thread alone. Threads that the
// system refuses to start are done without, down to the calling thread alone.
enum class UnpackThreads { Several, CallingOnly };

// Writes the contents of a gzip-compressed tar (a name ending in ".tar.gz" or ".tgz") or of a
// zip (any other name) into `destination`, creating it when missing and overwriting files in it.
// Entries are streamed; nothing is written outside the destination.
Result<void> unpack(const std::filesystem::path& archive, const std::filesystem::path& destination,
                    UnpackThreads threads = UnpackThreads::Several);

}  // namespace vokra_daxel

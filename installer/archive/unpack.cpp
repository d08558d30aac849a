/*
 * Opens the archive and hands its descriptor to the tar or zip unpacker, chosen by the file name's
 * ending. The destination is created before the archive is opened, so a failed open still leaves
 * the folder behind.
 */
#include "installer/archive/unpack.hpp"

#include <fcntl.h>

#include <string>
#include <string_view>

#include "installer/archive/unpack_tar.hpp"
#include "installer/archive/unpack_zip.hpp"
#include "installer/files/descriptor.hpp"

namespace vokra_daxel {

namespace {

// The name alone decides the kind; the contents are never sniffed.
bool names_gzip_tar(const std::filesystem::path& archive) {
    const std::string name = display(archive);
    const auto ends_with = [&](std::string_view end) {
        // The size check keeps compare from starting before the name, as with "gz" against
        // ".tar.gz".
        return name.size() >= end.size() &&
               name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    return ends_with(".tar.gz") || ends_with(".tgz");
}

}  // namespace

Result<void> unpack(const std::filesystem::path& archive, const std::filesystem::path& destination,
                    UnpackThreads threads) {
    std::error_code ec;
    std::filesystem::create_directories(destination, ec);
    if (ec) return std::unexpected(io_error_at(destination, ec));

    Descriptor file(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return std::unexpected(io_error_at_errno(archive));

    // Matching is case-sensitive: "setup.TGZ" goes to the zip unpacker.
    if (names_gzip_tar(archive)) return unpack_tar(file.get(), destination, threads);
    return unpack_zip(file.get(), destination, threads);
}

}  // namespace vokra_daxel

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "index/digest.hpp"
#include "installer/engine/engine.hpp"
#include "installer/files/descriptor.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;

namespace {

Error not_the_indexed_file(std::string_view name) {
    return Error{
        Error::Archive{std::string(name) + " isn't the file the index names (size or SHA-256)"}};
}

// Copies the body into the open partial file. Stops as soon as more than `size` bytes have
// arrived, so an endless answer never fills the disk: gives false then. A body that breaks off
// is the service's failure; a write that fails is the disk's, at the partial file.
Result<bool> copy_at_most(Body& body, int fd, const fs::path& partial, std::uint64_t size) {
    std::array<char, 64 * 1024> buffer;
    std::uint64_t total = 0;
    for (;;) {
        const auto count = body.read(buffer);
        if (!count) return std::unexpected(Error{Error::Unreachable{count.error().text}});
        if (*count == 0) return true;
        total += *count;
        if (total > size) return false;
        if (auto written = write_all(fd, buffer.data(), *count); !written)
            return std::unexpected(io_error_at(partial, written.error()));
    }
}

// The length of the file and its SHA-256 as 64 lower-case hexadecimal digits.
Result<std::pair<std::uint64_t, std::string>> measure(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(io_error_at_errno(path));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Error error = io_error_at_errno(path);
        ::close(fd);
        return std::unexpected(std::move(error));
    }
    auto digest = vokra_daxel_index::sha256_file(fd);  // closes fd
    if (!digest) return std::unexpected(io_error_at(path, digest.error()));
    return std::pair{static_cast<std::uint64_t>(st.st_size), std::move(*digest)};
}

}  // namespace

std::string archive_name(std::string_view file) {
    const auto slash = file.rfind('/');
    return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

Result<fs::path> Engine::download(std::string_view file, std::uint64_t size,
                                  std::string_view sha256) {
    const fs::path folder = places.home / "downloads";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(io_error_at(folder, ec));

    const std::string name = archive_name(file);
    const fs::path partial = folder / (name + ".partial");
    const fs::path final_path = folder / name;

    TRY_ASSIGN(auto body, source.fetch(file));
    {
        Descriptor out(create_new_file(partial));
        if (!out.valid()) return std::unexpected(io_error_at_errno(partial));
        TRY_ASSIGN(const bool within_size, copy_at_most(*body, out.get(), partial, size));
        if (!within_size) {
            (void)::unlink(partial.c_str());
            return std::unexpected(not_the_indexed_file(name));
        }
        if (auto closed = out.close(); !closed)
            return std::unexpected(io_error_at(partial, closed.error()));
    }
    body.reset();

    TRY_ASSIGN(const auto measured, measure(partial));
    if (measured.first != size || measured.second != sha256) {
        (void)::unlink(partial.c_str());
        return std::unexpected(not_the_indexed_file(name));
    }
    if (::rename(partial.c_str(), final_path.c_str()) != 0)
        return std::unexpected(io_error_at_errno(final_path));
    return final_path;
}

}  // namespace vokra_daxel

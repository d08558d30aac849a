#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "base/bounded_queue.hpp"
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

// What a copy into the partial file gave: whether the body stayed within the size, and the
// SHA-256 of the bytes written.
struct Copied {
    bool within_size = true;
    std::string sha256;
};

// The bytes taken from the body at a time, and how many such pieces may wait for the digest.
constexpr std::size_t piece_size = 1024 * 1024;
constexpr std::size_t pieces_waiting = 4;

// Copies the body into the open partial file and computes the SHA-256 of what it writes on a
// second thread, so that the file is never read back; where the system starts no thread, the
// calling thread computes it after each write, with the same result. Stops as soon as more than
// `size` bytes have arrived, so an endless answer never fills the disk: within_size is false then.
// A body that breaks off is the service's failure; a write that fails is the disk's, at the
// partial file.
Result<Copied> copy_at_most(Body& body, int fd, const fs::path& partial, std::uint64_t size) {
    using Piece = std::vector<char>;
    vokra_daxel_base::BoundedQueue<Piece> written(pieces_waiting);
    vokra_daxel_base::BoundedQueue<Piece> spare(pieces_waiting + 1);
    vokra_daxel_index::Sha256 digest;
    bool digest_ok = true;
    const auto hash = [&](Piece&& piece) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
        digest_ok = digest.update(std::span(bytes, piece.size())) && digest_ok;
        spare.push(std::move(piece));
    };
    std::thread hasher;
    std::atomic<bool> hasher_out_of_memory = false;
    try {
        hasher = std::thread([&] {
            // Memory that runs out here ends the copy on the other side, where it is told.
            try {
                while (auto piece = written.pop()) hash(std::move(*piece));
            } catch (const std::bad_alloc&) {
                hasher_out_of_memory = true;
                written.abandon();
                spare.close();
            }
        });
    } catch (const std::exception&) {  // std::system_error, or std::bad_alloc
        // No thread to be had: each piece is hashed below, once it is written.
    }
    struct Join {
        std::thread& thread;
        vokra_daxel_base::BoundedQueue<Piece>& queue;
        ~Join() {
            queue.close();
            if (thread.joinable()) thread.join();
        }
    } join{hasher, written};

    std::size_t made = 0;
    std::uint64_t total = 0;
    for (bool ended = false; !ended;) {
        Piece piece;
        if (made < pieces_waiting + 1) {
            ++made;
        } else {
            auto given = spare.pop();  // the hasher gives back every piece it takes
            if (!given) throw std::bad_alloc();  // unless it ran out of memory
            piece = std::move(*given);
        }
        piece.resize(piece_size);
        std::size_t filled = 0;
        while (filled < piece.size()) {
            const auto count = body.read(std::span(piece.data() + filled, piece.size() - filled));
            if (!count) {
                // What arrived before the break stays in the partial file.
                (void)write_all(fd, piece.data(), filled);
                return std::unexpected(Error{Error::Unreachable{count.error().text}});
            }
            if (*count == 0) {
                ended = true;
                break;
            }
            filled += *count;
            total += *count;
            if (total > size) return Copied{.within_size = false, .sha256 = {}};
        }
        piece.resize(filled);
        if (filled == 0) break;
        if (auto done = write_all(fd, piece.data(), piece.size()); !done)
            return std::unexpected(io_error_at(partial, done.error()));
        if (hasher.joinable()) {
            if (!written.push(std::move(piece), 1)) throw std::bad_alloc();
        } else {
            hash(std::move(piece));
        }
    }
    written.close();
    if (hasher.joinable()) hasher.join();
    if (hasher_out_of_memory) throw std::bad_alloc();
    std::string hex = digest.finish();
    if (!digest_ok || hex.empty())
        return std::unexpected(io_error_at(partial, SystemError::from_text("out of memory")));
    return Copied{.within_size = true, .sha256 = std::move(hex)};
}

// The length of the file as the file system gives it.
Result<std::uint64_t> length_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(io_error_at_errno(path));
    return static_cast<std::uint64_t>(st.st_size);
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
    Copied copied;
    {
        Descriptor out(create_new_file(partial));
        if (!out.valid()) return std::unexpected(io_error_at_errno(partial));
        TRY_ASSIGN(copied, copy_at_most(*body, out.get(), partial, size));
        if (!copied.within_size) {
            (void)::unlink(partial.c_str());
            return std::unexpected(not_the_indexed_file(name));
        }
        if (auto closed = out.close(); !closed)
            return std::unexpected(io_error_at(partial, closed.error()));
    }
    body.reset();

    // The digest is that of the bytes as they were written; the length is the file system's.
    TRY_ASSIGN(const std::uint64_t length, length_of(partial));
    if (length != size || copied.sha256 != sha256) {
        (void)::unlink(partial.c_str());
        return std::unexpected(not_the_indexed_file(name));
    }
    if (::rename(partial.c_str(), final_path.c_str()) != 0)
        return std::unexpected(io_error_at_errno(final_path));
    return final_path;
}

}  // namespace vokra_daxel

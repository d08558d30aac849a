#include "installer/archive/unpack_tar.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/bounded_queue.hpp"
#include "base/utf8.hpp"
#include "installer/archive/inflate.hpp"
#include "installer/files/folder_walk.hpp"
#include "installer/files/links_inside.hpp"
#include "installer/ondemand/libarchive.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t read_buffer_size = 32 * 1024;
// Inflated bytes travel to the tar reader in pieces of this size, at most this many at a time.
constexpr std::size_t piece_size = 256 * 1024;
constexpr std::size_t pieces_ahead = 8;

// Reads the archive file through a 32 KiB buffer and inflates it as gzip, one piece at a time.
// Members that follow one another are read as one stream, as gzip itself does.
class GzipInflation {
public:
    using Piece = std::vector<unsigned char>;

    explicit GzipInflation(int fd) : fd_(fd) {}

    // The next inflated bytes (at most a piece); nothing at the end of the data and after a
    // failure, which failure() then names.
    std::optional<Piece> next() {
        if (over_) return std::nullopt;
        Piece piece(piece_size);
        std::size_t filled = 0;
        while (filled < piece.size()) {
            if (start_ == end_ && !input_ended_ && !refill()) break;
            if (member_ended_) {
                if (start_ == end_) {  // the end of the last member
                    over_ = true;
                    break;
                }
                inflater_.restart();
                member_ended_ = false;
            }
            Inflater::Step step;
            const std::string failed =
                inflater_.step(std::span(input_.data() + start_, end_ - start_),
                               std::span(piece.data() + filled, piece.size() - filled), step);
            start_ += step.used;
            filled += step.made;
            if (!failed.empty()) {
                fail(failed);
                break;
            }
            member_ended_ = step.ended;
            stuck_ = !member_ended_ && step.used == 0 && step.made == 0 ? stuck_ + 1 : 0;
            if (stuck_ > 0 && start_ == end_ && input_ended_) {
                fail("unexpected end of file");
                break;
            }
            if (stuck_ > 2) {  // input and room to spare, and still no progress
                fail("invalid deflate data");
                break;
            }
        }
        if (filled == 0) {
            over_ = true;
            return std::nullopt;
        }
        piece.resize(filled);
        return piece;
    }

    // The decompressor's or the file's failure text; empty when there was none.
    const std::string& failure() const { return failure_; }

private:
    bool refill() {
        for (;;) {
            const ssize_t got = ::read(fd_, input_.data(), input_.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return fail(SystemError::from_errno(errno).text());
            if (got == 0) input_ended_ = true;
            start_ = 0;
            end_ = static_cast<std::size_t>(got);
            return true;
        }
    }

    bool fail(std::string text) {
        if (failure_.empty()) failure_ = std::move(text);
        over_ = true;
        return false;
    }

    int fd_;
    Inflater inflater_{Inflater::Wrapper::Gzip};
    std::array<unsigned char, read_buffer_size> input_{};
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool input_ended_ = false;
    bool member_ended_ = false;
    bool over_ = false;
    int stuck_ = 0;
    std::string failure_;
};

// The inflated bytes of the archive for the tar reader. With threads, inflating runs ahead on a
// thread of its own while the reader writes files, never more than a few pieces, handed over
// through a bounded queue; without (asked for, or when the system can't start the thread), the
// reader's own thread inflates each piece when it needs it.
class GzipStream {
public:
    GzipStream(int fd, UnpackThreads threads) : inflation_(fd), pieces_(pieces_ahead) {
        if (threads == UnpackThreads::CallingOnly) return;
        try {
            thread_ = std::thread([this] { inflate_all(); });
        } catch (const std::exception&) {  // std::system_error, or std::bad_alloc
            // Inflated on the reader's thread instead.
        }
    }
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;
    ~GzipStream() {
        pieces_.abandon();
        if (thread_.joinable()) thread_.join();
    }

    // The next inflated bytes: a positive count, 0 at the end, -1 after a failure. The bytes
    // stay valid until the next call. Memory that runs out, on either thread, is a failure
    // that leaves no exception to cross the tar reader.
    la_ssize_t next(const void** bytes) noexcept {
        try {
            return next_piece(bytes);
        } catch (const std::bad_alloc&) {
            out_of_memory_ = true;
            return -1;
        }
    }

    // Whether memory ran out while inflating.
    bool ran_out_of_memory() const { return out_of_memory_; }

    la_ssize_t next_piece(const void** bytes) {
        for (;;) {
            auto piece = thread_.joinable() ? pieces_.pop() : inflation_.next();
            if (out_of_memory_) return -1;
            if (!piece) {
                std::lock_guard lock(mutex_);
                if (inflation_.failure().empty()) return 0;
                failure_seen_ = true;
                return -1;
            }
            current_ = std::move(*piece);
            if (current_.empty()) continue;
            *bytes = current_.data();
            return static_cast<la_ssize_t>(current_.size());
        }
    }

    // Reads to the end of the gzip data so that a damaged rest or trailer is noticed.
    bool drain() {
        const void* ignored = nullptr;
        la_ssize_t got = 0;
        while ((got = next(&ignored)) > 0) {
        }
        return got == 0;
    }

    // The decompressor's or the file's failure text once the reader has come to it; empty
    // before (a failure further on does not count for a fault the reader meets first).
    std::string failure() const {
        std::lock_guard lock(mutex_);
        return failure_seen_ ? inflation_.failure() : std::string();
    }

private:
    // The inflating thread: inflates and queues pieces until the end or a failure. The failure
    // text is read only once the queue is closed.
    void inflate_all() {
        try {
            while (auto piece = inflation_.next()) {
                if (!pieces_.push(std::move(*piece))) return;  // abandoned
            }
        } catch (const std::bad_alloc&) {
            out_of_memory_ = true;
        }
        pieces_.close();
    }

    GzipInflation inflation_;
    vokra_daxel_base::BoundedQueue<GzipInflation::Piece> pieces_;
    GzipInflation::Piece current_;
    mutable std::mutex mutex_;
    bool failure_seen_ = false;
    std::atomic<bool> out_of_memory_ = false;
    std::thread thread_;
};

la_ssize_t read_stream(struct archive*, void* stream, const void** bytes) {
    return static_cast<GzipStream*>(stream)->next(bytes);
}

struct ArchiveFree {
    void operator()(struct archive* reader) const { archive_read_free(reader); }
};
struct DiskFree {
    void operator()(struct archive* writer) const { archive_write_free(writer); }
};

std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// An entry path's named components, leaving out the root and "." components; nothing when it
// holds a ".." component.
std::optional<std::vector<std::string>> clean_path(std::string_view path) {
    std::vector<std::string> clean;
    for (std::string& part : split(path)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        clean.push_back(std::move(part));
    }
    return clean;
}

fs::path under(const fs::path& root, const std::vector<std::string>& parts) {
    fs::path path = root;
    for (const std::string& part : parts) path /= part;
    return path;
}

// A regular file (or a hard link to one), a folder or a symbolic link.
bool is_placed_type(struct archive_entry* entry) {
    if (archive_entry_hardlink(entry) != nullptr) return true;
    const auto type = archive_entry_filetype(entry);
    return type == AE_IFREG || type == AE_IFDIR || type == AE_IFLNK;
}

// Anything but success or a warning (a damaged header asks to be retried) ends the unpacking.
bool failed(la_ssize_t status) { return status != ARCHIVE_OK && status != ARCHIVE_WARN; }

Error archive_failure(std::string text) { return Error{Error::Archive{std::move(text)}}; }

std::string too_deep(std::string_view name) {
    return vokra_daxel_base::utf8::lossy(name) + " nests deeper than " +
           std::to_string(folder_depth_limit) + " folders";
}

// A failure reading the archive: the decompressor's or file's text when it gave one, else the
// tar reader's.
Error read_failure(const GzipStream& stream, struct archive* reader) {
    if (stream.ran_out_of_memory()) return Error{Error::OutOfMemory{}};
    if (std::string failure = stream.failure(); !failure.empty())
        return archive_failure(std::move(failure));
    const char* text = archive_error_string(reader);
    return archive_failure(text != nullptr ? text : "damaged tar archive");
}

// A failure writing an entry (or, with no entry, finishing the folders), with the writer's text.
Error write_failure(struct archive* writer, std::string_view entry, const fs::path& destination) {
    const char* text = archive_error_string(writer);
    const std::string detail = text != nullptr ? text : "write failed";
    if (entry.empty()) return archive_failure(detail);
    return archive_failure("failed to unpack `" + vokra_daxel_base::utf8::lossy(entry) +
                           "` into `" + display(destination) + "`: " + detail);
}

}  // namespace

Result<void> unpack_tar(int fd, const fs::path& destination, UnpackThreads threads) {
    // Written under the real path so that no link in the destination's own path counts as a
    // link that entries would be written through.
    std::error_code ec;
    const fs::path root = fs::canonical(destination, ec);
    if (ec) return std::unexpected(io_error_at(destination, ec));

    if (auto loaded = ondemand::load_libarchive(); !loaded)
        return std::unexpected(archive_failure(std::move(loaded).error()));
    GzipStream stream(fd, threads);
    std::unique_ptr<struct archive, ArchiveFree> reader(archive_read_new());
    std::unique_ptr<struct archive, DiskFree> writer(archive_write_disk_new());
    if (!reader || !writer) return std::unexpected(archive_failure("out of memory"));
    archive_read_support_format_tar(reader.get());
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    if (archive_read_open(reader.get(), &stream, nullptr, read_stream, nullptr) != ARCHIVE_OK) {
        return std::unexpected(read_failure(stream, reader.get()));
    }

    // Entries that made links, with their archive names, checked once everything is written.
    std::vector<std::pair<std::vector<std::string>, std::string>> links;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (failed(status)) return std::unexpected(read_failure(stream, reader.get()));

        const char* raw_name = archive_entry_pathname(entry);
        const std::string name = raw_name != nullptr ? raw_name : "";
        const auto parts = clean_path(name);
        if (!parts || parts->empty()) continue;  // a ".." entry, or the root itself
        // Only files, folders and links are placed: devices, pipes and sockets are skipped.
        if (!is_placed_type(entry)) continue;
        if (parts->size() > folder_depth_limit)
            return std::unexpected(archive_failure(too_deep(name)));
        archive_entry_set_pathname(entry, under(root, *parts).c_str());
        if (const char* target = archive_entry_hardlink(entry)) {
            const auto target_parts = clean_path(target);
            if (!target_parts || target_parts->empty()) {
                return std::unexpected(archive_failure(vokra_daxel_base::utf8::lossy(name) +
                                                       " points outside the archive"));
            }
            archive_entry_set_hardlink(entry, under(root, *target_parts).c_str());
        }
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);

        if (failed(archive_write_header(writer.get(), entry))) {
            return std::unexpected(write_failure(writer.get(), name, destination));
        }
        if (archive_entry_size(entry) > 0) {
            for (;;) {
                const void* block = nullptr;
                size_t size = 0;
                la_int64_t offset = 0;
                const int got = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (got == ARCHIVE_EOF) break;
                if (failed(got)) return std::unexpected(read_failure(stream, reader.get()));
                if (failed(archive_write_data_block(writer.get(), block, size, offset))) {
                    return std::unexpected(write_failure(writer.get(), name, destination));
                }
            }
        }
        if (failed(archive_write_finish_entry(writer.get()))) {
            return std::unexpected(write_failure(writer.get(), name, destination));
        }
        if (archive_entry_filetype(entry) == AE_IFLNK || archive_entry_hardlink(entry) != nullptr) {
            links.emplace_back(*parts, name);
        }
    }
    if (failed(archive_write_close(writer.get()))) {
        return std::unexpected(write_failure(writer.get(), "", destination));
    }
    if (!stream.drain()) {
        if (stream.ran_out_of_memory()) return std::unexpected(Error{Error::OutOfMemory{}});
        return std::unexpected(archive_failure(stream.failure()));
    }

    // A link may only lead to what the archive itself holds: placing moves links as links.
    for (const auto& [parts, name] : links) {
        struct stat st {};
        const fs::path path = under(root, parts);
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
            !link_stays_inside(root, parts)) {
            return std::unexpected(archive_failure(vokra_daxel_base::utf8::lossy(name) +
                                                   " points outside the archive"));
        }
    }
    return {};
}

}  // namespace vokra_daxel

#pragma once
// Files of an archive written on worker threads: the reader opens each file in the archive's
// order and either hands over its data in pieces or names where its raw deflate data lies in the
// archive, for the worker to read itself; workers inflate raw deflate data (its CRC-32 checked as
// the zip reader would) and write it. The pieces waiting for the workers are bounded in bytes and
// each worker reads a bounded piece at a time, so memory stays bounded for any archive.

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "installer/core/error.hpp"
#include "installer/files/descriptor.hpp"

namespace vokra_daxel {

// Bytes of an open archive that a worker reads itself: `length` bytes from `offset`. The
// descriptor stays open until the workers are done.
struct ArchiveRange {
    int archive = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// One file to write: its place in the archive's order, its path, the open and emptied file,
// the mode it gets, and, for raw deflate data, the CRC-32 its inflated bytes must have and,
// when the worker reads the data itself, where it lies.
struct FileJob {
    std::uint64_t order = 0;
    std::filesystem::path out;
    Descriptor file{-1};
    std::optional<mode_t> mode;
    bool raw_deflate = false;
    std::uint32_t crc = 0;
    std::optional<ArchiveRange> range;
};

class FileWorkers {
public:
    struct Job;
    using Piece = std::vector<unsigned char>;

    // At most `workers` threads, started as files come; the pieces waiting hold at most
    // `bytes_bound` bytes and at most `jobs_bound` files are open at once. With no thread (none
    // asked for, or the system starts none), the thread that hands a file over writes it: start()
    // writes a file whose range it names, add() writes each piece as it comes.
    FileWorkers(std::size_t workers, std::size_t bytes_bound, std::size_t jobs_bound);
    ~FileWorkers();
    FileWorkers(const FileWorkers&) = delete;
    FileWorkers& operator=(const FileWorkers&) = delete;

    // Hands a file over, opened for writing but not yet emptied: waits while too many files
    // are open and while an unfinished one is the same file (two entries of one name, or of
    // names the file system takes as one), then empties it. Its data follows with add(),
    // unless the job names its range: then the worker reads it and nothing follows.
    // Nothing once the work has stopped after a failure; a file that can't be examined or
    // emptied is that failure.
    std::shared_ptr<Job> start(FileJob job);
    // Adds the next piece of the file's data, waiting while the bound is reached. False when
    // the work has stopped after a failure.
    bool add(Job& job, Piece piece);
    // No more data follows for the file.
    void finish(Job& job);
    // The reader failed at this place of the order (the file, when given, gets no more data).
    void fail(std::uint64_t order, Error error, Job* job = nullptr);
    // Whether a failure has been recorded.
    bool failed() const;

    // Waits for every file and gives the failure first in the archive's order, if any.
    Result<void> wait();

private:
    enum class Next { Piece, End, Stop };

    void work();
    Next next_piece(Job& job, Piece& piece);
    Result<Next> read_piece(Job& job, Piece& piece, std::uint64_t& read);
    Result<void> write(Job& job);
    void done(Job& job, Result<void> result);
    bool abandoned(const Job& job) const;
    void record(std::uint64_t order, Error error);
    // A worker ran out of memory writing the job's file: it fails there, without a record
    // that would need memory itself.
    void out_of_memory(Job& job) noexcept;

    static constexpr std::uint64_t no_order = ~std::uint64_t{0};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Job>> waiting_;
    std::vector<std::shared_ptr<Job>> unfinished_;
    std::size_t bytes_held_ = 0;
    std::size_t bytes_bound_;
    std::size_t jobs_bound_;
    std::map<std::uint64_t, Error> failures_;
    std::uint64_t out_of_memory_at_ = no_order;  // the first file a worker ran out of memory on
    bool stopping_ = false;
    bool shutting_down_ = false;
    std::size_t idle_ = 0;
    std::size_t most_workers_;
    std::vector<std::thread> threads_;
};

}  // namespace vokra_daxel

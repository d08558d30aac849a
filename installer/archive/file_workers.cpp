#include "installer/archive/file_workers.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <system_error>

#include "installer/archive/inflate.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;

namespace {

// Inflated bytes are written in pieces of this size, and a worker reads raw data from the
// archive in pieces of the same size.
constexpr std::size_t write_size = 256 * 1024;
constexpr std::size_t read_size = 256 * 1024;

// The zip reader's own texts for the same faults.
constexpr const char* data_error = "Zlib error: data error";
constexpr const char* crc_error = "CRC error";
constexpr const char* end_error = "Premature end of file";

}  // namespace

struct FileWorkers::Job {
    FileJob file;
    dev_t device = 0;
    ino_t inode = 0;
    std::deque<Piece> pieces;
    bool complete = false;   // the reader gave every piece
    bool cut = false;        // the reader failed at this file: no more pieces come
    bool on_caller = false;  // written by the thread that hands it over, as it goes
};

FileWorkers::FileWorkers(std::size_t workers, std::size_t bytes_bound, std::size_t jobs_bound)
    : bytes_bound_(bytes_bound),
      jobs_bound_(std::max<std::size_t>(jobs_bound, 1)),
      most_workers_(workers) {}

FileWorkers::~FileWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        shutting_down_ = true;
        changed_.notify_all();
    }
    for (std::thread& thread : threads_) thread.join();
}

std::shared_ptr<FileWorkers::Job> FileWorkers::start(FileJob file) {
    auto job = std::make_shared<Job>();
    struct stat st {};
    if (::fstat(file.file.get(), &st) != 0) {
        record(file.order, io_error_at_errno(file.out));
        return nullptr;
    }
    job->device = st.st_dev;
    job->inode = st.st_ino;
    job->file = std::move(file);
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            return stopping_ ||
                   (unfinished_.size() < jobs_bound_ &&
                    std::none_of(unfinished_.begin(), unfinished_.end(), [&](const auto& other) {
                        return other->device == job->device && other->inode == job->inode;
                    }));
        });
        if (stopping_) return nullptr;
    }
    // Emptied only now: an earlier entry of the same file has been written in full. A file that
    // is still empty (the usual new one) is left as it is: on some file systems emptying a file
    // makes its new contents go to the disk at once when it is closed, which holds up whatever
    // next asks the disk to flush.
    if (::fstat(job->file.file.get(), &st) != 0 ||
        (st.st_size != 0 && ::ftruncate(job->file.file.get(), 0) != 0)) {
        record(job->file.order, io_error_at_errno(job->file.out));
        return nullptr;
    }
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return nullptr;
        job->complete = job->file.range.has_value();  // the worker reads the data itself
        unfinished_.push_back(job);
        if (waiting_.size() + 1 > idle_ && threads_.size() < most_workers_) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::exception&) {  // std::system_error, or std::bad_alloc
                // The system starts no more threads: the ones running do the work, or, with
                // none, the calling thread.
                most_workers_ = threads_.size();
            }
        }
        if (!threads_.empty()) {
            waiting_.push_back(job);
            changed_.notify_all();
            return job;
        }
        job->on_caller = true;
    }
    if (job->complete) done(*job, write(*job));
    return job;
}

bool FileWorkers::add(Job& job, Piece piece) {
    if (piece.empty()) return !failed();
    if (job.on_caller) {
        if (failed()) {
            done(job, {});
            return false;
        }
        auto written = write_all(job.file.file.get(), piece.data(), piece.size());
        if (written) return true;
        done(job, std::unexpected(io_error_at(job.file.out, std::move(written).error())));
        return false;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        return stopping_ || bytes_held_ == 0 || bytes_held_ + piece.size() <= bytes_bound_;
    });
    if (stopping_) return false;
    bytes_held_ += piece.size();
    job.pieces.push_back(std::move(piece));
    changed_.notify_all();
    return true;
}

void FileWorkers::finish(Job& job) {
    {
        std::lock_guard lock(mutex_);
        job.complete = true;
        changed_.notify_all();
    }
    // Its data is written already: what is left is closing it.
    if (job.on_caller) done(job, write(job));
}

void FileWorkers::fail(std::uint64_t order, Error error, Job* job) {
    std::lock_guard lock(mutex_);
    if (job != nullptr) job->cut = true;
    if (job != nullptr && job->on_caller)
        std::erase_if(unfinished_, [&](const auto& other) { return other.get() == job; });
    failures_.emplace(order, std::move(error));
    stopping_ = true;
    changed_.notify_all();
}

void FileWorkers::record(std::uint64_t order, Error error) { fail(order, std::move(error)); }

bool FileWorkers::failed() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

Result<void> FileWorkers::wait() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return unfinished_.empty(); });
        shutting_down_ = true;
        changed_.notify_all();
    }
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    std::lock_guard lock(mutex_);
    if (out_of_memory_at_ != no_order &&
        (failures_.empty() || out_of_memory_at_ < failures_.begin()->first))
        return std::unexpected(Error{Error::OutOfMemory{}});
    if (failures_.empty()) return {};
    return std::unexpected(failures_.begin()->second);
}

// A file after a failure earlier in the order is left: what follows a failure does not count.
bool FileWorkers::abandoned(const Job& job) const {
    return job.cut || (!failures_.empty() && job.file.order > failures_.begin()->first) ||
           job.file.order > out_of_memory_at_ || shutting_down_;
}

void FileWorkers::work() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            changed_.wait(lock, [&] { return !waiting_.empty() || shutting_down_; });
            --idle_;
            if (waiting_.empty()) return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // Memory that runs out here fails this file, and with it the unpacking, as any
        // failure; nothing of it may leave the thread.
        try {
            done(*job, write(*job));
        } catch (const std::bad_alloc&) {
            out_of_memory(*job);
        }
    }
}

void FileWorkers::out_of_memory(Job& job) noexcept {
    std::lock_guard lock(mutex_);
    for (const Piece& piece : job.pieces) bytes_held_ -= piece.size();
    job.pieces.clear();
    std::erase_if(unfinished_, [&](const auto& other) { return other.get() == &job; });
    out_of_memory_at_ = std::min(out_of_memory_at_, job.file.order);
    stopping_ = true;
    changed_.notify_all();
}

FileWorkers::Next FileWorkers::next_piece(Job& job, Piece& piece) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !job.pieces.empty() || job.complete || abandoned(job); });
    if (abandoned(job)) return Next::Stop;
    if (job.pieces.empty()) return Next::End;
    piece = std::move(job.pieces.front());
    job.pieces.pop_front();
    bytes_held_ -= piece.size();
    changed_.notify_all();
    return Next::Piece;
}

// The next piece of the job's range, read from the archive into `piece`: End once `read` has
// reached its length, Stop once the work stopped or an earlier file failed.
Result<FileWorkers::Next> FileWorkers::read_piece(Job& job, Piece& piece, std::uint64_t& read) {
    {
        std::lock_guard lock(mutex_);
        if (abandoned(job)) return Next::Stop;
    }
    const ArchiveRange& range = *job.file.range;
    if (read == range.length) return Next::End;
    piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(read_size, range.length - read)));
    std::size_t filled = 0;
    while (filled < piece.size()) {
        const ssize_t got = ::pread(range.archive, piece.data() + filled, piece.size() - filled,
                                    static_cast<off_t>(range.offset + read + filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(io_error_at_errno(job.file.out));
        if (got == 0)
            return std::unexpected(io_error_at(job.file.out, SystemError::from_text(end_error)));
        filled += static_cast<std::size_t>(got);
    }
    read += filled;
    return Next::Piece;
}

Result<void> FileWorkers::write(Job& job) {
    const FileJob& file = job.file;
    const auto written_to = [&](const void* bytes, std::size_t count) -> Result<void> {
        if (auto written = write_all(file.file.get(), bytes, count); !written)
            return std::unexpected(io_error_at(file.out, std::move(written).error()));
        return {};
    };
    std::optional<Inflater> inflater;
    if (file.raw_deflate) inflater.emplace(Inflater::Wrapper::Raw);
    Piece out(file.raw_deflate ? write_size : 0);
    std::size_t filled = 0;
    bool ended = false;
    Piece piece;
    std::uint64_t read = 0;
    for (;;) {
        Next next = Next::End;
        if (file.range && ended) break;  // what follows the stream is never read
        if (file.range) {
            TRY_ASSIGN(next, read_piece(job, piece, read));
        } else {
            next = next_piece(job, piece);
        }
        if (next == Next::Stop) return {};
        if (next == Next::End) break;
        if (!inflater) {
            TRY(written_to(piece.data(), piece.size()));
            continue;
        }
        // Data after the end of the deflate stream is read past, as the zip reader does.
        std::span<const unsigned char> in(piece);
        while (!in.empty() && !ended) {
            Inflater::Step step;
            const std::string failed =
                inflater->step(in, std::span(out.data() + filled, out.size() - filled), step);
            in = in.subspan(step.used);
            filled += step.made;
            if (!failed.empty())
                return std::unexpected(io_error_at(file.out, SystemError::from_text(data_error)));
            ended = step.ended;
            if (filled == out.size() || ended) {
                TRY(written_to(out.data(), filled));
                filled = 0;
            }
        }
    }
    if (inflater) {
        // What the inflater still holds comes out once it is asked with room to spare.
        while (!ended) {
            Inflater::Step step;
            const std::string failed = inflater->step({}, std::span(out.data(), out.size()), step);
            if (!failed.empty())
                return std::unexpected(io_error_at(file.out, SystemError::from_text(data_error)));
            ended = step.ended;
            TRY(written_to(out.data(), step.made));
            // Data that ends before its deflate stream does fails the CRC check, as it does in
            // the zip reader.
            if (step.made == 0 && !ended)
                return std::unexpected(io_error_at(file.out, SystemError::from_text(crc_error)));
        }
        if (inflater->crc32() != file.crc)
            return std::unexpected(io_error_at(file.out, SystemError::from_text(crc_error)));
    }
    if (file.mode) (void)::fchmod(file.file.get(), *file.mode & 0777);
    auto closed = job.file.file.close();
    if (!closed) return std::unexpected(io_error_at(file.out, std::move(closed).error()));
    return {};
}

void FileWorkers::done(Job& job, Result<void> result) {
    std::lock_guard lock(mutex_);
    for (const Piece& piece : job.pieces) bytes_held_ -= piece.size();
    job.pieces.clear();
    std::erase_if(unfinished_, [&](const auto& other) { return other.get() == &job; });
    if (!result) {
        failures_.emplace(job.file.order, std::move(result).error());
        stopping_ = true;
    }
    changed_.notify_all();
}

}  // namespace vokra_daxel

#pragma once
// A named pipe that answers a reader: for tests that a pipe in a file's place is never opened.
// Without the feeder a reader that opens the pipe would wait forever; with it, that reader gets
// the text and the test sees that it read it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace vokra_daxel::testing {

class PipeFeeder {
public:
    // Makes the named pipe at `path` and, until the feeder goes, writes `text` into it as soon as
    // something opens it for reading (however late a busy machine lets that happen).
    PipeFeeder(std::filesystem::path path, std::string text)
        : path_(std::move(path)), text_(std::move(text)) {
        made_ = ::mkfifo(path_.c_str(), 0644) == 0;
        thread_ = std::thread([this] { feed(); });
    }
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;
    ~PipeFeeder() {
        stop_ = true;
        thread_.join();
    }

    bool made() const { return made_; }
    // Whether a reader opened the pipe.
    bool was_read() const { return read_; }

private:
    void feed() {
        while (!stop_) {
            // Opening for writing without waiting fails until a reader has the pipe open.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                read_ = true;
                (void)::write(fd, text_.data(), text_.size());
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::filesystem::path path_;
    std::string text_;
    bool made_ = false;
    std::atomic<bool> read_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vokra_daxel::testing

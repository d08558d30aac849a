#pragma once
// The sample service: the maker's service in miniature on 127.0.0.1. It serves a catalogue
// folder (index.json, index.sig, archives) and the two feedback endpoints with threads kept in
// memory, and takes the maker's side through a few local endpoints:
//
//   POST maker/reply     {"thread": 12, "text": "..."}        the maker replies to a thread
//   POST maker/withdraw  {"install_id": "..."}                 that installation is refused (403)
//   POST maker/fault     {"path": "feedback", "status": 502}   the path answers an HTML error
//                        page with that status; "status": null gives it its normal answer back
//   GET  maker/log                                             every request so far, as JSON

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/sample-service/feedback_board.hpp"
#include "tools/test-service/test_service.hpp"

namespace vokra_daxel_sample_service {

// A path that answers an HTML error page with this status.
struct Fault {
    std::string path;
    int status = 502;
};

struct SampleServiceOptions {
    // 0 picks a free port.
    int port = 0;
    // The folder whose files are served; empty serves none.
    std::filesystem::path catalogue;
    FeedbackRules rules;
    // Installations refused from the start.
    std::vector<std::string> withdrawn;
    std::vector<Fault> faults;
    // Seconds since 1970-01-01 UTC, for the times of threads and messages; the system clock
    // when empty.
    std::function<std::int64_t()> clock;
};

// Listens from construction to destruction; answers on several threads at once.
class SampleService {
public:
    // Throws std::runtime_error when it can't listen on the port.
    explicit SampleService(SampleServiceOptions options);
    SampleService(const SampleService&) = delete;
    SampleService& operator=(const SampleService&) = delete;

    // "http://127.0.0.1:PORT/"
    std::string base() const { return service_.base(); }
    int port() const { return service_.port(); }

    // The maker's side, as the maker/ endpoints offer it.
    Outcome<vokra_daxel_protocol::feedback::Posted> reply(std::int64_t thread, std::string text);
    void withdraw(std::string install_id);
    // The path answers an HTML error page with the status from now on; no status gives it its
    // normal answer back. A status outside 200-599, an empty path or one below maker/ is refused.
    std::expected<void, std::string> set_fault(const std::string& path,
                                               std::optional<std::int64_t> status);

    std::vector<vokra_daxel_test_service::LoggedRequest> requests() const {
        return service_.requests();
    }

private:
    using Answer = vokra_daxel_test_service::Answer;
    using Request = vokra_daxel_test_service::LoggedRequest;

    // Applies change to a copy of the board and swaps the copy in; retries when another
    // request changed the board meanwhile.
    template <class Change>
    auto change_board(Change change);
    std::int64_t now() const;

    using Handler = Answer (SampleService::*)(const Request&);
    struct Route {
        const char* path;
        Handler handler;
    };
    // The paths the service answers itself, besides the catalogue's files.
    static std::span<const Route> own_routes();
    // Gives the path its normal answer: its own handler, or its file.
    void restore(const std::string& path);

    Answer on_post(const Request& request);
    Answer on_threads(const Request& request);
    Answer on_reply(const Request& request);
    Answer on_withdraw(const Request& request);
    Answer on_fault(const Request& request);
    Answer on_log(const Request& request);

    std::function<std::int64_t()> clock_;
    std::atomic<std::shared_ptr<const FeedbackBoard>> board_;
    // Last, so that it stops answering before the board goes.
    vokra_daxel_test_service::TestService service_;
};

}  // namespace vokra_daxel_sample_service

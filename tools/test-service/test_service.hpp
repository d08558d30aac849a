#pragma once
// A loopback HTTP(S) service for tests and demos: it serves a set of files and answers chosen
// paths as a test scripts them, well or badly, and logs every request.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "tools/test-service/answer.hpp"
#include "tools/test-service/request_log.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vokra_daxel_test_service {

// The certificate chain and private key (PEM files) of an HTTPS service.
struct TlsFiles {
    std::string certificate;
    std::string key;
};

struct ServiceOptions {
    // 0 picks a free port.
    int port = 0;
    // Serve HTTPS with these files instead of plain HTTP.
    std::optional<TlsFiles> tls;
    // How long an idle connection is kept open for the client's next request. The service
    // stops only once every connection is closed, so a client that outlives the service makes
    // it wait this long.
    std::chrono::seconds keep_alive{1};
};

// Makes the answer to a request; called on the service's threads, possibly several at once.
using Handler = std::function<Answer(const LoggedRequest&)>;

// Listens on 127.0.0.1 from construction to destruction. A request for a path (the target
// without its first "/") gets, in this order: the scripted answer or handler for the path, the
// file of that name set in memory, the file of that name in the served folder, or 404.
// Scripts and files may be changed while the service runs.
class TestService {
public:
    TestService();
    // Throws std::runtime_error when the port or the TLS files can't be used.
    explicit TestService(ServiceOptions options);
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;
    // Ends stalls and endless bodies, then stops.
    ~TestService();

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/" (or https).
    std::string base() const;

    void answer(const std::string& path, Answer answer);
    void handle(const std::string& path, Handler handler);
    // Drops the scripted answer or handler of the path.
    void forget(const std::string& path);

    void set_file(const std::string& path, std::string bytes);
    void remove_file(const std::string& path);
    // Replaces the whole set of files in memory.
    void set_files(std::map<std::string, std::string> files);
    // Serves the files below folder (an empty path serves none).
    void serve_folder(std::filesystem::path folder);

    // The requests received so far.
    std::vector<LoggedRequest> requests() const { return log_.snapshot(); }

private:
    using Route = std::variant<Answer, Handler>;
    struct Script {
        std::map<std::string, Route> routes;
        std::map<std::string, std::string> files;
        std::filesystem::path folder;
    };

    template <class Change>
    void change(Change change);
    void serve(const httplib::Request& request, httplib::Response& response);
    void send(const Answer& answer, httplib::Response& response);
    bool send_from_folder(const std::filesystem::path& folder, const std::string& path,
                          httplib::Response& response);

    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::atomic<std::shared_ptr<const Script>> script_{std::make_shared<const Script>()};
    RequestLog log_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace vokra_daxel_test_service

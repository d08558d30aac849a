#include "tools/test-service/test_service.hpp"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "tools/test-service/socket.hpp"

namespace vokra_daxel_test_service {

namespace {
// Content providers send at most 64 KiB per call.
constexpr std::size_t chunk_size = 64 * 1024;
// no_end marks "no limit" in total and stop_point.
constexpr std::uint64_t no_end = std::numeric_limits<std::uint64_t>::max();
// How long a connection may wait for the client to take or send bytes before it is dropped.
constexpr std::chrono::seconds patience{180};

// The body of one answer as its providers produce it, piece by piece.
struct Outgoing {
    Answer answer;

    std::uint64_t total() const {
        if (answer.endless) return no_end;
        // For example, generated_size 1000 gives 1000 even with an empty body, and endless gives
        // no_end.
        return answer.generated_size ? *answer.generated_size : answer.body.size();
    }
    // Where sending stops early, if it does.
    std::uint64_t stop_point() const {
        // For example, cut_after 10 and stall_after 20 give 10; with neither set, the result is
        // no_end.
        return std::min(answer.cut_after.value_or(no_end), answer.stall_after.value_or(no_end));
    }
    std::string bytes(std::uint64_t offset, std::size_t count) const {
        if (answer.endless || answer.generated_size) {
            std::string out(count, '\0');
            // Generated bytes are produced from the offset, so any piece can be made without
            // holding the whole body.
            fill_generated(offset, out.data(), count);
            return out;
        }
        return answer.body.substr(offset, count);
    }
};

// The path a request asks for: its target without the query and without the first "/".
std::string path_of(const std::string& target) {
    // For example, "/a/b.json?x=1" gives "a/b.json". "//index.json" gives "/index.json", which
    // plain_relative refuses as absolute.
    std::string path = target.substr(0, target.find('?'));
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    return path;
}

bool plain_relative(const std::string& path) {
    const std::filesystem::path relative(path);
    // Empty and absolute paths are refused, and so is any path with a ".." component.
    if (path.empty() || relative.is_absolute()) return false;
    return std::none_of(relative.begin(), relative.end(),
                        [](const std::filesystem::path& piece) { return piece == ".."; });
}

LoggedRequest logged(const httplib::Request& request) {
    LoggedRequest entry{request.method, request.target, {}, request.body};
    for (const auto& [name, value] : request.headers) {
        // Entries under these names are skipped, so they never appear among the logged headers.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT")
            continue;
        entry.headers.emplace_back(name, value);
    }
    entry.remote_port = request.remote_port;
    return entry;
}
}  // namespace

TestService::TestService() : TestService(ServiceOptions{}) {}

TestService::TestService(ServiceOptions options) {
    // A client that goes away in the middle of a TLS write must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (options.tls) {
        server_ = std::make_unique<httplib::SSLServer>(options.tls->certificate.c_str(),
                                                       options.tls->key.c_str());
        scheme_ = "https";
    } else {
        server_ = std::make_unique<httplib::Server>();
        scheme_ = "http";
    }
    // This is false when, for example, the certificate or key can't be loaded.
    if (!server_->is_valid()) throw std::runtime_error("the TLS files can't be used");
    server_->set_keep_alive_timeout(options.keep_alive.count());
    // A client on a busy machine may not read or write for seconds: an answer ends when the
    // client goes away or when it has not moved for minutes, never sooner on the service's part
    // (an endless body stays endless, a stall stays stalled).
    server_->set_read_timeout(patience.count());
    server_->set_write_timeout(patience.count());
    // Address reuse only: httplib's default also sets SO_REUSEPORT, which would let a second
    // service listen on a port that is taken and silently answer part of its requests.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server_->set_tcp_nodelay(true);
    const httplib::Server::Handler handler = [this](const httplib::Request& request,
                                                    httplib::Response& response) {
        serve(request, response);
    };
    // The pattern ".*" sends every path of these six methods to serve.
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Patch(".*", handler);
    server_->Delete(".*", handler);
    server_->Options(".*", handler);
    if (options.port == 0) {
        // The result is the port the system chose, or a value that the check below rejects.
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else if (server_->bind_to_port("127.0.0.1", options.port)) {
        port_ = options.port;
    } else {
        // -1 makes the next check throw.
        port_ = -1;
    }
    if (port_ <= 0) throw std::runtime_error("the service can't listen on 127.0.0.1");
    // listen_after_bind accepts until stop(). The loop below keeps the constructor from returning
    // before the server runs.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestService::~TestService() {
    // stopping_ is set before stop(), so handlers blocked in wait_for return and the server thread
    // can be joined.
    stopping_ = true;
    server_->stop();
    thread_.join();
}

std::string TestService::base() const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + "/";
}

template <class Change>
void TestService::change(Change change) {
    // Requests already holding the old snapshot finish with it; later ones see the new script.
    auto next = std::make_shared<Script>(*script_.load());
    change(*next);
    script_.store(std::move(next));
}

void TestService::answer(const std::string& path, Answer answer) {
    // insert_or_assign replaces whatever answer or handler the path had.
    change([&](Script& script) { script.routes.insert_or_assign(path, std::move(answer)); });
}

void TestService::handle(const std::string& path, Handler handler) {
    change([&](Script& script) { script.routes.insert_or_assign(path, std::move(handler)); });
}

void TestService::forget(const std::string& path) {
    change([&](Script& script) { script.routes.erase(path); });
}

void TestService::set_file(const std::string& path, std::string bytes) {
    change([&](Script& script) { script.files.insert_or_assign(path, std::move(bytes)); });
}

void TestService::remove_file(const std::string& path) {
    change([&](Script& script) { script.files.erase(path); });
}

void TestService::set_files(std::map<std::string, std::string> files) {
    change([&](Script& script) { script.files = std::move(files); });
}

void TestService::serve_folder(std::filesystem::path folder) {
    change([&](Script& script) { script.folder = std::move(folder); });
}

void TestService::serve(const httplib::Request& request, httplib::Response& response) {
    LoggedRequest entry = logged(request);
    // The request is logged before any answer, so even requests that stall appear in the log.
    log_.add(entry);
    const auto script = script_.load();
    const std::string path = path_of(request.target);
    // Route keys are compared with the path stripped of its leading "/" and its query.
    if (const auto route = script->routes.find(path); route != script->routes.end()) {
        if (const auto* answer = std::get_if<Answer>(&route->second))
            send(*answer, response);
        else
            send(std::get<Handler>(route->second)(entry), response);
        return;
    }
    if (const auto file = script->files.find(path); file != script->files.end()) {
        send(Answer::bytes(200, file->second), response);
        return;
    }
    if (!script->folder.empty() && send_from_folder(script->folder, path, response)) return;
    send(Answer::bytes(404, "no such file\n", "text/plain"), response);
}

void TestService::send(const Answer& answer, httplib::Response& response) {
    if (answer.stall_before_head) {
        // This waits until destruction. The 503 is only set so the response has a status when the
        // handler returns.
        wait_for(stopping_);
        response.status = 503;
        return;
    }
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    // These statuses never carry a body; bytes sent after them would read as the next answer.
    if (answer.status < 200 || answer.status == 204 || answer.status == 304) return;
    const bool plain = !answer.generated_size && !answer.endless && !answer.cut_after &&
                       !answer.stall_after && answer.framing == Answer::Framing::Length;
    // Only a fixed body with Content-Length framing and no cut or stall goes through set_content.
    if (plain) {
        response.set_content(answer.body, answer.content_type);
        return;
    }
    // A shared Outgoing lets the provider copies that httplib keeps all use one answer, which
    // outlives this call.
    auto outgoing = std::make_shared<const Outgoing>(Outgoing{answer});
    // Sends the next piece; stops at the cut or the stall.
    const auto send_piece = [outgoing, this](std::size_t offset, std::size_t left,
                                             httplib::DataSink& sink) {
        const std::uint64_t stop = outgoing->stop_point();
        if (offset >= stop) {
            // A stall holds the connection open until the service is destroyed.
            if (outgoing->answer.stall_after) wait_for(stopping_);
            // Returning false ends the answer early, so a Length-framed body stays short of its
            // announced length.
            return false;
        }
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>({chunk_size, left, stop - offset}));
        const std::string piece = outgoing->bytes(offset, count);
        return sink.write(piece.data(), piece.size());
    };
    if (answer.framing == Answer::Framing::Length) {
        // Content-Length announces the full total even when sending stops earlier.
        response.set_content_provider(static_cast<std::size_t>(outgoing->total()),
                                      answer.content_type, send_piece);
    } else {
        response.set_chunked_content_provider(
            answer.content_type,
            [outgoing, send_piece](std::size_t offset, httplib::DataSink& sink) {
                const std::uint64_t total = outgoing->total();
                if (offset >= total) {
                    // done() ends the chunked body with its final chunk; an endless answer never
                    // gets here.
                    sink.done();
                    return true;
                }
                // The remaining length, capped at chunk_size, is passed as left.
                return send_piece(
                    offset,
                    static_cast<std::size_t>(std::min<std::uint64_t>(total - offset, chunk_size)),
                    sink);
            });
    }
}

bool TestService::send_from_folder(const std::filesystem::path& folder, const std::string& path,
                                   httplib::Response& response) {
    // A path that fails plain_relative falls through to the 404 answer.
    if (!plain_relative(path)) return false;
    const std::filesystem::path file = folder / path;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return false;
    // The size read here becomes the Content-Length.
    const auto size = std::filesystem::file_size(file, error);
    if (error) return false;
    auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
    if (!*stream) return false;
    response.status = 200;
    response.set_content_provider(
        static_cast<std::size_t>(size), "application/octet-stream",
        [stream](std::size_t offset, std::size_t left, httplib::DataSink& sink) {
            std::string piece(std::min(left, chunk_size), '\0');
            // Each call seeks to its offset, so a piece does not depend on earlier reads.
            stream->seekg(static_cast<std::streamoff>(offset));
            stream->read(piece.data(), static_cast<std::streamsize>(piece.size()));
            // When nothing can be read, the answer ends before its announced size.
            if (stream->gcount() <= 0) return false;
            return sink.write(piece.data(), static_cast<std::size_t>(stream->gcount()));
        });
    return true;
}

}  // namespace vokra_daxel_test_service

/*
 * Accepts proxy clients on a loopback listener and gives each connection its own thread. serve
 * reads the first request, logs its request line, and connects to the port named in its target. It
 * then either answers CONNECT with 200 or rewrites the absolute target to a path and forwards the
 * request, and afterwards tunnels bytes both ways. Every thread watches stopping_, and run joins
 * all connection threads after its accept loop ends, so the destructor waits for them all.
 */
#include "tools/test-service/stand_in_proxy.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <charconv>

namespace vokra_daxel_test_service {

namespace {
// The port of "host:port" or of "http://host:port/...", or 0.
int port_in(std::string_view authority) {
    if (const std::size_t scheme = authority.find("://"); scheme != std::string_view::npos)
        authority.remove_prefix(scheme + 3);
    authority = authority.substr(0, authority.find('/'));
    const std::size_t colon = authority.rfind(':');
    int port = 0;
    if (colon != std::string_view::npos)
        std::from_chars(authority.data() + colon + 1, authority.data() + authority.size(), port);
    return port;
}

// Copies bytes both ways until one side closes or stop is set.
void tunnel(int a, int b, const std::atomic<bool>& stop) {
    char buffer[16 * 1024];
    while (!stop) {
        pollfd entries[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // The 20 ms timeout lets the loop see stop.
        const int ready = ::poll(entries, 2, 20);
        if (ready < 0) return;
        for (int i = 0; i < 2; ++i) {
            // A hangup or error also leads to recv, which then returns 0 or less and ends the
            // tunnel.
            if ((entries[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t count = ::recv(entries[i].fd, buffer, sizeof buffer, 0);
            // Either side closing ends the whole tunnel; both sockets close when serve returns.
            if (count <= 0) return;
            if (!write_all(i == 0 ? b : a,
                           std::string_view(buffer, static_cast<std::size_t>(count))))
                return;
        }
    }
}
}  // namespace

StandInProxy::StandInProxy() : listener_(listen_loopback()) {
    port_ = port_of(listener_);
    thread_ = std::thread([this] { run(); });
}

StandInProxy::~StandInProxy() {
    stopping_ = true;
    thread_.join();
}

std::string StandInProxy::address() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> StandInProxy::requests() const { return requests_.snapshot(); }

void StandInProxy::run() {
    std::vector<std::thread> connections;
    while (wait_readable(listener_.fd(), stopping_)) {
        Socket client(::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client.valid())
            connections.emplace_back(
                [this, socket = std::move(client)]() mutable { serve(std::move(socket)); });
    }
    // Joining here means no connection thread outlives the proxy object it uses.
    for (auto& connection : connections) connection.join();
}

// Each connection goes to the target of its first request: enough for one client in a test.
void StandInProxy::serve(Socket client) {
    const auto request = read_request(client.fd(), stopping_);
    if (!request) return;
    const std::string line = request->substr(0, request->find("\r\n"));
    requests_.add(line);
    const std::size_t first_space = line.find(' ');
    const std::size_t second_space = line.find(' ', first_space + 1);
    // A request line without two spaces is dropped without an answer.
    if (first_space == std::string::npos || second_space == std::string::npos) return;
    const std::string method = line.substr(0, first_space);
    const std::string target = line.substr(first_space + 1, second_space - first_space - 1);
    // The upstream port comes from the request target alone, not from a Host header.
    Socket upstream = connect_loopback(port_in(target));
    if (!upstream.valid()) {
        write_all(client.fd(),
                  "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    if (method == "CONNECT") {
        // After this line, the tunnel carries the client's bytes, such as a TLS handshake,
        // straight to upstream.
        if (!write_all(client.fd(), "HTTP/1.1 200 Connection established\r\n\r\n")) return;
    } else {
        // The absolute target becomes a path for the origin server.
        std::string_view path = target;
        if (const std::size_t scheme = path.find("://"); scheme != std::string_view::npos) {
            path.remove_prefix(scheme + 3);
            const std::size_t slash = path.find('/');
            path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
        }
        const std::string forwarded =
            method + " " + std::string(path) + request->substr(second_space);
        if (!write_all(upstream.fd(), forwarded)) return;
    }
    tunnel(client.fd(), upstream.fd(), stopping_);
}

}  // namespace vokra_daxel_test_service

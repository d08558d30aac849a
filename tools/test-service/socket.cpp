#include "tools/test-service/socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <system_error>
#include <thread>

namespace vokra_daxel_test_service {

namespace {
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Only ASCII letters are folded; every other byte must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool same_ignoring_case(std::string_view a, std::string_view b) {
    // The sizes are compared first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed before the other's is taken, so assigning over a live
        // socket doesn't leave it open.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Socket::~Socket() {
    if (fd_ >= 0) ::close(fd_);
}

int Socket::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

Socket listen_loopback(int port) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) throw std::system_error(errno, std::generic_category(), "socket");
    const int on = 1;
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = loopback(port);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::system_error(errno, std::generic_category(), "bind");
    // Up to 64 connections may wait for accept.
    if (::listen(socket.fd(), 64) != 0)
        throw std::system_error(errno, std::generic_category(), "listen");
    return socket;
}

int port_of(const Socket& socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

Socket connect_loopback(int port) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = loopback(port);
    if (!socket.valid() ||
        ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Socket();
    return socket;
}

// The socket closes on return, which frees the port again; any later listener may then take it.
int closed_port() {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = loopback(0);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::system_error(errno, std::generic_category(), "bind");
    return port_of(socket);
}

int held_closed_port() {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = loopback(0);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::system_error(errno, std::generic_category(), "bind");
    const int port = port_of(socket);
    (void)socket.release();  // held until the process ends
    return port;
}

bool wait_readable(int fd, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd entry{fd, POLLIN, 0};
        // The 20 ms timeout bounds how long this takes to notice that stop was set.
        const int ready = ::poll(&entry, 1, 20);
        if (ready > 0) return true;
        // EINTR retries; any other poll error returns false, just as a stop does.
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}

std::optional<std::string> header_value(std::string_view head, std::string_view name) {
    // The search starts at the end of the request line, so that line is never matched as a header.
    // For example, "GET / HTTP/1.1\r\nHost: a\r\n" with name "host" yields "a".
    std::size_t start = head.find("\r\n");
    while (start != std::string_view::npos && start + 2 < head.size()) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const std::size_t colon = line.find(':');
        // Lines without a colon are skipped.
        if (colon != std::string_view::npos && same_ignoring_case(line.substr(0, colon), name)) {
            std::string_view value = line.substr(colon + 1);
            // Spaces and tabs are trimmed on both sides, so "Content-Length:  12 " yields "12".
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            return std::string(value);
        }
        start = end;
    }
    return std::nullopt;
}

std::optional<std::string> read_request(int fd, const std::atomic<bool>& stop) {
    std::string request;
    // wanted stays npos until the blank line has arrived, so the loop keeps reading the head until
    // then.
    std::size_t wanted = std::string::npos;
    char buffer[16 * 1024];
    while (request.size() < wanted) {
        if (!wait_readable(fd, stop)) return std::nullopt;
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the peer closed and a negative count is an error; either way the partial
        // request is dropped.
        if (count <= 0) return std::nullopt;
        request.append(buffer, static_cast<std::size_t>(count));
        if (wanted == std::string::npos) {
            const std::size_t end = request.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            std::size_t length = 0;
            // Only the head, up to and including the last header line's CRLF, is searched.
            if (const auto value =
                    header_value(std::string_view(request).substr(0, end + 2), "Content-Length"))
                std::from_chars(value->data(), value->data() + value->size(), length);
            // For example, a blank line at end 40 and Content-Length 5 give wanted 49. Bytes read
            // beyond wanted stay in the returned string.
            wanted = end + 4 + length;
        }
    }
    return request;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a vanished peer produce an error instead of SIGPIPE.
        const ssize_t count = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        // A zero count also counts as failure, so the loop cannot spin forever.
        if (count <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

void wait_for(const std::atomic<bool>& stop) {
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace vokra_daxel_test_service

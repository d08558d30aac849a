#pragma once
// Small blocking-socket helpers for the loopback services of the tests.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace vokra_daxel_test_service {

// A socket closed when it goes out of scope.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();

private:
    int fd_ = -1;
};

// A listening socket on 127.0.0.1 at the given port (0: any free one). Throws when it can't.
Socket listen_loopback(int port = 0);

// The port a socket is bound to.
int port_of(const Socket& socket);

// A connection to 127.0.0.1 at the port, or an invalid socket.
Socket connect_loopback(int port);

// A port on 127.0.0.1 where nothing listens (it was bound a moment ago and closed again).
int closed_port();

// A port on 127.0.0.1 bound here and never listened on, held until this process ends:
// connections to it are refused, and nobody else on the machine can take it meanwhile (a port
// merely closed again may be taken by any other program's listener, or be the very port a
// connection to it starts from).
int held_closed_port();

// Waits until the socket can be read; false once stop is set.
bool wait_readable(int fd, const std::atomic<bool>& stop);

// Reads one request: its head up to the blank line and as many body bytes as its
// Content-Length announces. Nothing when the peer closed first or stop was set.
std::optional<std::string> read_request(int fd, const std::atomic<bool>& stop);

// Whether two ASCII texts are equal when case is ignored (as header names compare).
bool same_ignoring_case(std::string_view a, std::string_view b);

// The value of a header in a request head, matched without regard to case.
std::optional<std::string> header_value(std::string_view head, std::string_view name);

// Writes all bytes; false when the peer has gone.
bool write_all(int fd, std::string_view bytes);

// Waits until stop is set.
void wait_for(const std::atomic<bool>& stop);

}  // namespace vokra_daxel_test_service

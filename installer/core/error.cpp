/*
 * Builds the text each installer error shows the user. An operating-system error becomes its
 * system message followed by "(os error N)", unless a fixed text replaces both. Each case of Error
 * fills its own template. The io_error_at helpers make Io errors whose context is a path's display
 * text. strerror_r has two signatures depending on the C library, so an overload set reads the
 * message from whichever one the build links.
 */
#include "installer/core/error.hpp"

#include <cerrno>
#include <cstring>

#include "base/overloaded.hpp"
#include "base/utf8.hpp"

namespace vokra_daxel {

namespace {
// glibc's strerror_r returns the message; the POSIX one (macOS) fills the buffer and returns 0.
[[maybe_unused]] const char* message_of(const char* returned, const char*) { return returned; }
// POSIX form: a return of 0 means the buffer holds the message; any other return gives null, and
// text() then falls back to "Unknown error N".
[[maybe_unused]] const char* message_of(int returned, const char* buffer) {
    return returned == 0 ? buffer : nullptr;
}
}  // namespace

std::string display(const std::filesystem::path& path) {
    return vokra_daxel_base::utf8::lossy(path.native());
}

std::string SystemError::text() const {
    // A fixed text is shown alone, with no "(os error …)" suffix; from_text always pairs it with
    // code 0.
    if (!fixed.empty()) return fixed;
    char buffer[256] = {};
    // Example: code 2 (ENOENT) gives "No such file or directory (os error 2)". The zero-filled
    // buffer keeps the message terminated.
    const char* message = message_of(strerror_r(code, buffer, sizeof buffer), buffer);
    const std::string shown = message ? message : "Unknown error " + std::to_string(code);
    return shown + " (os error " + std::to_string(code) + ")";
}

std::string Error::text() const {
    // std::visit needs every lambda to return the same type, so the three cases that return a bare
    // literal declare std::string; without that they would deduce const char*.
    return std::visit(
        vokra_daxel_base::Overloaded{
            [](const Unreachable& e) {
                return "the daxel's service can't be reached: " + e.detail;
            },
            [](const AnsweredWrongly& e) {
                return "the daxel's service answered wrongly: " + e.detail;
            },
            [](const Setup& e) { return "setting up: " + e.detail; },
            [](const Index& e) { return e.error.text(); },
            [](const Io& e) { return e.context + ": " + e.system.text(); },
            [](const Refused& e) { return e.refused.message; },
            [](const NoProduct& e) { return "no product called " + e.product; },
            [](const NotOffered& e) { return e.explanation; },
            [](const Archive& e) { return "the archive can't be unpacked: " + e.detail; },
            [](const NoIndex&) -> std::string { return "the daxel has not read the index yet"; },
            [](const NoFormats&) -> std::string { return "choose CLAP, VST3 or both"; },
            [](const OutOfMemory&) -> std::string { return "out of memory"; },
        },
        value);
}

Error io_error_at(const std::filesystem::path& path, SystemError system) {
    return Error{Error::Io{display(path), std::move(system)}};
}

Error io_error_at(const std::filesystem::path& path, const std::error_code& ec) {
    return io_error_at(path, SystemError::from(ec));
}

// errno must be read right after the failing call, before anything else can overwrite it.
Error io_error_at_errno(const std::filesystem::path& path) {
    return io_error_at(path, SystemError::from_errno(errno));
}

}  // namespace vokra_daxel

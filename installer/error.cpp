/*
 * Turns errors into text for the user. A UTF-8 repair replaces each invalid byte sequence with
 * U+FFFD so paths can be displayed. System errors become strerror_r messages with their code, and
 * each Error variant has its own message. The io_error_at helpers build Io errors whose context is
 * the displayed path.
 */
#include "installer/error.hpp"

#include <cerrno>
#include <cstring>

#include "index/overloaded.hpp"

namespace vokra_daxel {

namespace {

// Length of the valid UTF-8 sequence at the start of s, or 0 when it is invalid; *bad is then the
// length of the maximal subpart to replace by one U+FFFD.
std::size_t valid_sequence(std::string_view s, std::size_t* bad) {
    // Reads a byte as unsigned so the comparisons against 0x80 to 0xF4 hold where char is signed.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // Lead bytes 0xC0, 0xC1 and 0xF5 and above fall to the else branch, as do continuation bytes
    // 0x80 to 0xBF seen alone; each is replaced on its own.
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        // Narrowing the second byte's range rejects overlong forms after E0 and F0, UTF-16
        // surrogates after ED, and code points above U+10FFFF after F4.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        *bad = 1;
        return 0;
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        // Input that ends mid-sequence is invalid: for "\xE2\x82" at the end, i stops at 2, so
        // both bytes become one U+FFFD.
        if (i >= s.size()) break;
        const unsigned char lower = i == 1 ? lo : 0x80;
        const unsigned char upper = i == 1 ? hi : 0xBF;
        if (b(i) < lower || b(i) > upper) break;
    }
    // For E2 82 AC, need is 2 and i reaches 3, so 3 bytes are kept. For E2 41, i stops at 1, so
    // only E2 is replaced and 41 is read again as ASCII.
    if (i == need + 1) return need + 1;
    *bad = i;
    return 0;
}
}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t bad = 0;
        const std::size_t n = valid_sequence(bytes, &bad);
        if (n > 0) {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        } else {
            // The UTF-8 encoding of U+FFFD.
            out.append("\xEF\xBF\xBD");
            bytes.remove_prefix(bad);
        }
    }
    return out;
}

std::string display(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string SystemError::text() const {
    // A fixed text, when set, is shown instead of the system's message for the code.
    if (!fixed.empty()) return fixed;
    char buffer[256];
    // This is the GNU form of strerror_r, which returns the message pointer; it may point to a
    // static string rather than to buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::string Error::text() const {
    return std::visit(
        vokra_daxel_index::Overloaded{
            [](const Unreachable& e) { return "the daxel's service can't be reached: " + e.detail; },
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
        },
        value);
}

Error io_error_at(const std::filesystem::path& path, SystemError system) {
    return Error{Error::Io{display(path), std::move(system)}};
}

Error io_error_at(const std::filesystem::path& path, const std::error_code& ec) {
    return io_error_at(path, SystemError::from(ec));
}

Error io_error_at_errno(const std::filesystem::path& path) {
    return io_error_at(path, SystemError::from_errno(errno));
}

}  // namespace vokra_daxel

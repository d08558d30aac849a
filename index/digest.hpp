#pragma once
// File digests and the hexadecimal form of bytes.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace vokra_daxel_index {

// Appends two lower-case hexadecimal digits for each byte, high four bits first.
void hex_lower(std::span<const std::uint8_t> bytes, std::string& out);

// The SHA-256 of everything from the file's current position to its end, as 64 lower-case
// hexadecimal digits. Takes ownership of the open descriptor `fd` and closes it before returning,
// also on failure. Reads through one 64 KiB buffer, so memory stays constant for any file size.
// A failed read ends it with that read's system error (errno in the system category).
std::expected<std::string, std::error_code> sha256_file(int fd);

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits; empty when it can't be made.
std::string sha256_of(std::string_view bytes);

// A SHA-256 computed piece by piece, for bytes that pass by once (a download as it is written).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    // Adds the next bytes; false when the digest could not be set up or updated.
    bool update(std::span<const std::uint8_t> bytes);
    // The digest of everything added, as 64 lower-case hexadecimal digits; empty after a
    // failure. Ends the digest: nothing may be added afterwards.
    std::string finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vokra_daxel_index

/*
 * Computes SHA-256 digests with OpenSSL's EVP interface and gives them as lower-case hexadecimal,
 * from a descriptor read to its end, from a string at once, or piece by piece through Sha256. Each
 * path sets up a SHA-256 context, feeds it bytes, finishes it and hands the raw digest to
 * hex_lower, while RAII holders release the context and descriptor on every return.
 */
#include "index/digest.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace vokra_daxel_index {

namespace {

constexpr std::size_t read_buffer_size = 65536;

// Closes the descriptor whenever sha256_file returns, including its early error returns.
struct CloseFd {
    int fd;
    ~CloseFd() { ::close(fd); }
};

struct FreeDigest {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Every OpenSSL setup, update or finish failure reports this one code, which keeps it apart from
// read failures that carry their own errno.
std::error_code digest_failure() { return std::make_error_code(std::errc::not_enough_memory); }

}  // namespace

void hex_lower(std::span<const std::uint8_t> bytes, std::string& out) {
    static constexpr char digits[] = "0123456789abcdef";
    out.reserve(out.size() + 2 * bytes.size());
    for (std::uint8_t b : bytes) {
        // For byte 0xA7 this appends 'a' from the high four bits (10), then '7' from the low four.
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
}

std::expected<std::string, std::error_code> sha256_file(int fd) {
    const CloseFd closer{fd};
    const std::unique_ptr<EVP_MD_CTX, FreeDigest> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::unexpected(digest_failure());

    std::vector<std::uint8_t> buffer(read_buffer_size);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            // A read interrupted by a signal is retried instead of ending the digest.
            if (errno == EINTR) continue;
            return std::unexpected(std::error_code(errno, std::system_category()));
        }
        if (got == 0) break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1)
            return std::unexpected(digest_failure());
    }

    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::unexpected(digest_failure());
    std::string hex;
    hex_lower(std::span(digest, length), hex);
    return hex;
}

struct Sha256::State {
    std::unique_ptr<EVP_MD_CTX, FreeDigest> context{EVP_MD_CTX_new()};
    // Set once at construction; update and finish test it, so a failed setup makes every later
    // call fail.
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

bool Sha256::update(std::span<const std::uint8_t> bytes) {
    if (state_->ok && EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1)
        state_->ok = false;
    return state_->ok;
}

std::string Sha256::finish() {
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!state_->ok || EVP_DigestFinal_ex(state_->context.get(), digest, &length) != 1) {
        state_->ok = false;
        return {};
    }
    // Marks the digest as ended, so a later update returns false and a second finish returns
    // empty.
    state_->ok = false;
    std::string hex;
    hex_lower(std::span(digest, length), hex);
    return hex;
}

std::string sha256_of(std::string_view bytes) {
    Sha256 digest;
    if (!digest.update(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())))
        return {};
    return digest.finish();
}

}  // namespace vokra_daxel_index

#include "index/verify.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "base/result.hpp"
#include "index/ed25519.hpp"

namespace vokra_daxel_index {

namespace {

// The sizes of "index.json" read beside the signature's check: below, a second thread costs
// more than it saves; above, reading bytes before they are trusted would hold too much memory.
constexpr std::size_t parallel_check_from = std::size_t{256} << 10;
constexpr std::size_t parallel_check_up_to = std::size_t{32} << 20;

Error unreadable_signature(std::string detail) {
    return Error{Error::SignatureUnreadable{std::move(detail)}};
}

}  // namespace

std::expected<void, Error> check_signature(std::string_view index_bytes, const Signature& signature,
                                           std::span<const std::string> trusted_keys) {
    const auto key = decode_key(signature.key);
    if (!key) return std::unexpected(unreadable_signature(key.error()));

    const bool trusted =
        std::any_of(trusted_keys.begin(), trusted_keys.end(), [&](const std::string& text) {
            const auto trusted_key = decode_key(text);
            return trusted_key && *trusted_key == *key;
        });
    if (!trusted) return std::unexpected(Error{Error::Untrusted{}});

    if (!decompresses(*key))
        return std::unexpected(
            unreadable_signature("signature error: Cannot decompress Edwards point"));

    const auto bytes = decode_signature(signature.signature);
    if (!bytes) return std::unexpected(unreadable_signature(bytes.error()));

    if (!verify_strict(*key, *bytes, index_bytes)) return std::unexpected(Error{Error::Mismatch{}});
    return {};
}

std::expected<Index, Error> verify(std::string index_bytes, std::string_view signature_bytes,
                                   std::span<const std::string> trusted_keys,
                                   std::optional<std::uint64_t> last_accepted) {
    const auto signature = read_signature(signature_bytes);
    if (!signature) return std::unexpected(unreadable_signature(signature.error().text()));

    // The signature's check hashes every byte while reading and checking the index walks every
    // byte: a large index is read and checked beside the signature's check, and what they found
    // is thrown away unless the signature holds. Beyond a bound the index is read only once it
    // is trusted, so bytes nobody signed never cost more than that bound's memory.
    // The bytes stay here until the end, also when the reading beside the check ends early and
    // drops the index it began.
    auto texts = std::make_shared<IndexTexts>();
    texts->bytes = std::move(index_bytes);
    const std::string_view bytes = texts->bytes;
    std::optional<std::expected<void, Error>> checked;
    std::optional<std::expected<Index, Error>> index;
    if (bytes.size() >= parallel_check_from && bytes.size() <= parallel_check_up_to) {
        // Memory that runs out on the checking thread is told on this one, as here.
        bool checker_out_of_memory = false;
        try {
            std::jthread checker([&] {
                try {
                    checked.emplace(check_signature(bytes, *signature, trusted_keys));
                } catch (const std::bad_alloc&) {
                    checker_out_of_memory = true;
                }
            });
            index.emplace(read_checked_index(texts));
        } catch (const std::system_error&) {
            // No thread to spare: the check runs below, on this one.
        }
        if (checker_out_of_memory) throw std::bad_alloc();
    }
    if (!checked) checked.emplace(check_signature(bytes, *signature, trusted_keys));
    TRY(*checked);

    if (!index) index.emplace(read_checked_index(std::move(texts)));
    TRY(*index);
    Index& accepted = **index;
    if (last_accepted && accepted.sequence < *last_accepted)
        return std::unexpected(Error{Error::Older{accepted.sequence, *last_accepted}});
    return std::move(accepted);
}

}  // namespace vokra_daxel_index

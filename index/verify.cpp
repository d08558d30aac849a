#include "index/verify.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/result.hpp"
#include "index/ed25519.hpp"

namespace vokra_daxel_index {

namespace {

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
    TRY(check_signature(index_bytes, *signature, trusted_keys));

    auto index = read_index(std::move(index_bytes));
    if (!index) return std::unexpected(Error{Error::Unreadable{index.error().text()}});
    TRY(index->check());
    if (last_accepted && index->sequence < *last_accepted)
        return std::unexpected(Error{Error::Older{index->sequence, *last_accepted}});
    return std::move(*index);
}

}  // namespace vokra_daxel_index

#pragma once
// The decision whether a product index is accepted: signed by a trusted key over its exact bytes,
// consistent, and not older than the last one accepted.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "index/error.hpp"
#include "index/index.hpp"
#include "index/signature.hpp"

namespace vokra_daxel_index {

// Checks the signature record against the exact index bytes: its key must decode and be one of
// the trusted keys (compared by decoded bytes; undecodable trusted texts are skipped), must be a
// curve point, and the signature must verify strictly.
std::expected<void, Error> check_signature(std::string_view index_bytes, const Signature& signature,
                                           std::span<const std::string> trusted_keys);

// Accepts an index from the exact bytes of "index.json" (which the index then owns) and
// "index.sig": the signature record must
// read and check out (see check_signature), the index must read and pass Index::check, and its
// sequence must not be below the last accepted one (none on a computer that never accepted one).
std::expected<Index, Error> verify(std::string index_bytes, std::string_view signature_bytes,
                                   std::span<const std::string> trusted_keys,
                                   std::optional<std::uint64_t> last_accepted);

}  // namespace vokra_daxel_index

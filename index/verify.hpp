#pragma once
// The decision whether a product index is accepted: signed by a trusted key over its exact bytes,
// consistent, and not older than the last one accepted.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "index/error.hpp"
#include "index/signature.hpp"

namespace vokra_daxel_index {

// Checks the signature record against the exact index bytes: its key must decode and be one of
// the trusted keys (compared by decoded bytes; undecodable trusted texts are skipped), must be a
// curve point, and the signature must verify strictly.
std::expected<void, Error> check_signature(std::string_view index_bytes, const Signature& signature,
                                           std::span<const std::string> trusted_keys);

}  // namespace vokra_daxel_index

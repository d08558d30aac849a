/*
 * Reads the signed-index record from JSON and turns its two Base64 texts into fixed-size byte
 * arrays. read_signature gives json::read_document a callback that reads one record with the two
 * listed fields into a Signature. decode_key and decode_signature share one template that trims
 * the text, decodes it and checks the byte count.
 */
#include "index/signature.hpp"

#include <algorithm>
#include <vector>

#include "base/white_space.hpp"
#include "index/base64.hpp"

namespace vokra_daxel_index {

using vokra_daxel_base::trim_white_space;

namespace {

// Trims white space at both ends and decodes exactly N bytes of standard Base64.
template <std::size_t N>
std::expected<std::array<std::uint8_t, N>, std::string> decode_exact(std::string_view text) {
    const auto bytes = decode_base64(trim_white_space(text));
    if (!bytes) return std::unexpected(bytes.error());
    // The decoder accepts any length, so the count is checked here. For example, a 33-byte key
    // fails with "33 bytes where 32 belong".
    if (bytes->size() != N)
        return std::unexpected(std::to_string(bytes->size()) + " bytes where " + std::to_string(N) +
                               " belong");
    std::array<std::uint8_t, N> out;
    // This copy cannot overrun, because the size check above has made the source exactly N bytes
    // long.
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
}

}  // namespace

json::ReadResult<Signature> read_signature(std::string_view bytes) {
    return json::read_document(bytes, [](json::Reader& r) -> json::ReadResult<Signature> {
        static constexpr std::array<json::Field, 2> fields{{{"key", true}, {"signature", true}}};
        Signature signature;
        TRY(r.read_record("struct Signature", fields, [&](std::size_t i) {
            // The callback gets the position of the field in fields. Position 0 fills key and any
            // other position fills signature, so reordering the array would swap the targets.
            return json::assign(i == 0 ? signature.key : signature.signature, r.read_string());
        }));
        return signature;
    });
}

std::expected<std::array<std::uint8_t, 32>, std::string> decode_key(std::string_view text) {
    return decode_exact<32>(text);
}

std::expected<std::array<std::uint8_t, 64>, std::string> decode_signature(std::string_view text) {
    return decode_exact<64>(text);
}

}  // namespace vokra_daxel_index

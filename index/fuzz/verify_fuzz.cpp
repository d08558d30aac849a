// Feeds arbitrary bytes to verify as "index.sig" and "index.json" against the test key and one
// undecodable trusted text: it must return a value or an error, never crash or read out of bounds.
// The first two bytes give the length of the signature part.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "index/verify.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t signature_size = std::min<std::size_t>(size - 2, data[0] | data[1] << 8);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    static const std::string trusted[] = {"not a key",
                                          "DZQUQ0e41g3Z1N/lrwBLvUijqxjkbgW/VUnHkhGvwIA="};
    const auto result =
        vokra_daxel_index::verify(std::string(bytes.substr(signature_size)),
                                  bytes.substr(0, signature_size), trusted, std::uint64_t{5});
    if (!result) (void)result.error().text();
    return 0;
}

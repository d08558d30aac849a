#include "installer/service/body.hpp"

#include <algorithm>

namespace vokra_daxel {

std::expected<std::string, ReadError> read_all(Body& body, std::size_t limit) {
    // Read straight into the text, which grows as it fills: no second copy of the bytes. Room
    // for one byte past the limit tells an answer of exactly `limit` bytes from a longer one.
    constexpr std::size_t first_room = 64 * 1024;
    std::string whole;
    std::size_t filled = 0;
    while (true) {
        if (filled == whole.size())
            whole.resize(std::min(std::max(first_room, whole.size() * 2), limit + 1));
        const auto count = body.read(std::span(whole.data() + filled, whole.size() - filled));
        if (!count) return std::unexpected(count.error());
        if (*count == 0) break;
        filled += *count;
        if (filled > limit)
            return std::unexpected(
                ReadError{"the answer is longer than " + std::to_string(limit) + " bytes"});
    }
    whole.resize(filled);
    return whole;
}

}  // namespace vokra_daxel

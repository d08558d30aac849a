#include "installer/service/body.hpp"

#include <algorithm>

namespace vokra_daxel {

std::expected<std::string, ReadError> read_all(Body& body, std::size_t limit) {
    // Read straight into the text, which grows as it fills: no second copy of the bytes. Room
    // for one byte past the limit tells an answer of exactly `limit` bytes from a longer one.
    // An announced length gives the first room at once, so a large answer is not copied as it
    // grows; that room is made without being written, so a length announced but never sent
    // costs address space, not memory.
    constexpr std::size_t first_room = 64 * 1024;
    std::size_t room = first_room;
    if (const auto hint = body.size_hint(); hint && *hint < limit) room = std::max(room, *hint + 1);
    std::string whole;
    std::size_t filled = 0;
    while (true) {
        if (filled == whole.size()) {
            const std::size_t grown =
                std::min(whole.empty() ? room : std::max(first_room, whole.size() * 2), limit + 1);
            whole.resize_and_overwrite(grown, [](char*, std::size_t size) { return size; });
        }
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

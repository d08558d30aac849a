#include "installer/service/body.hpp"

#include <array>

namespace vokra_daxel {

std::expected<std::string, ReadError> read_all(Body& body, std::size_t limit) {
    std::string whole;
    std::array<char, 64 * 1024> buffer;
    while (true) {
        const auto count = body.read(buffer);
        if (!count) return std::unexpected(count.error());
        if (*count == 0) return whole;
        if (*count > limit - whole.size())
            return std::unexpected(
                ReadError{"the answer is longer than " + std::to_string(limit) + " bytes"});
        whole.append(buffer.data(), *count);
    }
}

}  // namespace vokra_daxel

// Feeds arbitrary bytes to the index reader: it must return a value or an error, never crash,
// hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "index/index.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto index = vokra_daxel_index::read_index(std::string(bytes));
    if (!index) (void)index.error().text();
    return 0;
}

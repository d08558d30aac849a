#pragma once
// The window's icon: a 256 × 256 PNG drawn for this program and built into it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vokra_daxel::gui {

// The PNG bytes built into the program.
std::span<const std::uint8_t> window_icon_png();

// Pixels of an image, four bytes (red, green, blue, alpha) per pixel, row by row.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The PNG's pixels; none when the bytes are not an image that decodes.
std::optional<RgbaImage> decode_png(std::span<const std::uint8_t> png);

}  // namespace vokra_daxel::gui

/*
 * Gives out the PNG built into the program and decodes PNG bytes with stb_image into row-by-row
 * RGBA pixels, four bytes each.
 */
#include "installer/gui/window_icon.hpp"

#include <climits>

#include <stb_image.h>

namespace vokra_daxel::gui {

// Built into the program from icon/window-icon.png.
extern const std::span<const unsigned char> window_icon_png_bytes;

std::span<const std::uint8_t> window_icon_png() { return window_icon_png_bytes; }

std::optional<RgbaImage> decode_png(std::span<const std::uint8_t> png) {
    // stb_image takes the length as an int, so longer input is refused instead of cut short.
    if (png.empty() || png.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width,
                                            &height, &channels, 4);
    if (pixels == nullptr) return std::nullopt;
    RgbaImage image{width, height, {}};
    // Widening to size_t before multiplying keeps the count from overflowing int; a 256 × 256 icon
    // copies 262144 bytes.
    image.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return image;
}

}  // namespace vokra_daxel::gui

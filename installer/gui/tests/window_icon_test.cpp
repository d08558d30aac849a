#include "installer/gui/window_icon.hpp"

#include <string>

#include <gtest/gtest.h>

namespace vokra_daxel::gui {
namespace {

// The pixel at (x, y) as 0xRRGGBBAA.
std::uint32_t pixel(const RgbaImage& image, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return (std::uint32_t{image.pixels[at]} << 24) | (std::uint32_t{image.pixels[at + 1]} << 16) |
           (std::uint32_t{image.pixels[at + 2]} << 8) | image.pixels[at + 3];
}

TEST(WindowIconTest, BuiltInIconIsA256PixelSquareTileInTheMakersColours) {
    const auto icon = decode_png(window_icon_png());
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 256);
    EXPECT_EQ(icon->height, 256);
    ASSERT_EQ(icon->pixels.size(), 256u * 256u * 4u);
    EXPECT_EQ(pixel(*icon, 0, 0) & 0xFF, 0u);        // rounded corner: transparent
    EXPECT_EQ(pixel(*icon, 40, 128), 0x171A20FFu);   // the tile in the surface colour
    EXPECT_EQ(pixel(*icon, 128, 140), 0x4CC9D8FFu);  // the "V" in the accent colour
    EXPECT_EQ(pixel(*icon, 128, 196), 0xF4F5F7FFu);  // the tray in the text colour
}

TEST(WindowIconTest, BytesThatAreNoImageGiveNoIcon) {
    const auto png = window_icon_png();
    const std::string garbage = "not a picture at all";
    for (const std::span<const std::uint8_t> bytes :
         {std::span<const std::uint8_t>{}, png.first(60),
          std::span(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size())}) {
        EXPECT_EQ(decode_png(bytes), std::nullopt) << bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace vokra_daxel::gui

/*
 * Keeps pictures and one replacement box per font as custom rectangles of the Dear ImGui font
 * atlas, and paints them into its RGBA texture. add_icon copies the pixels into the context's kit
 * data. build_font_atlas gives each unplaced item a rectangle, rebuilds the texture when needed,
 * and paints every box and icon. icon_uv and draw_icon then read the placed rectangles back as
 * texture coordinates, so they give nothing until build_font_atlas has run.
 */
#include "ui/atlas.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui_internal.h>

#include "ui/kit_data.hpp"

namespace vokra_ui {

namespace {

constexpr ImWchar replacement_character = 0xFFFD;

// A hollow box as tall as a capital letter, standing on the baseline.
void register_replacement(ImFontAtlas& atlas, ImFont* font, float line, KitData& kit) {
    // Example for a 20-pixel line: height lround(11.6) = 12, width lround(8.4) = 8, baseline 16,
    // advance 8 + 3 = 11, offset (1, 4). The box then spans 4 to 16, ending on the baseline.
    const int height = std::max(4, static_cast<int>(std::lround(line * 0.58f)));
    const int width = std::max(3, static_cast<int>(std::lround(line * 0.42f)));
    const float baseline = std::round(line * 0.8f);
    const float advance = static_cast<float>(width) + std::round(line * 0.16f);
    const ImVec2 offset(std::round(line * 0.06f), baseline - static_cast<float>(height));
    kit.replacements.push_back(
        {font, atlas.AddCustomRectFontGlyph(font, replacement_character, width, height, advance,
                                            offset)});
}

void paint_box(ImFontAtlas& atlas, std::uint32_t* pixels, const ImFontAtlasCustomRect& r) {
    for (int y = 0; y < r.Height; ++y)
        for (int x = 0; x < r.Width; ++x) {
            // Only the one-pixel border is opaque; the inside is transparent white, so the text
            // colour tints just the outline.
            const bool edge = x == 0 || y == 0 || x == r.Width - 1 || y == r.Height - 1;
            // The texture is row-major with TexWidth pixels per row and one 32-bit RGBA value per
            // pixel.
            pixels[(r.Y + y) * atlas.TexWidth + r.X + x] =
                edge ? IM_COL32_WHITE : IM_COL32(255, 255, 255, 0);
        }
}

void paint_icon(ImFontAtlas& atlas, std::uint32_t* pixels, const ImFontAtlasCustomRect& r,
                const AtlasIcon& icon) {
    // Copies row by row, icon.width * 4 bytes each; the rectangle was registered at the icon's own
    // size, so each row fits.
    for (int y = 0; y < icon.height; ++y)
        std::memcpy(
            &pixels[(r.Y + y) * atlas.TexWidth + r.X],
            &icon.rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(icon.width) * 4],
            static_cast<std::size_t>(icon.width) * 4);
}

}  // namespace

IconId add_icon(ImGuiContext* context, int width, int height, std::span<const std::uint8_t> rgba) {
    KitData& kit = kit_data(context);
    AtlasIcon icon;
    // Negative sizes become 0. A short rgba leaves the rest zero, i.e. transparent black, and a
    // long one is cut. Example: 2×2 needs 16 bytes; with 10 given, the last 6 stay zero.
    icon.width = std::max(0, width);
    icon.height = std::max(0, height);
    const std::size_t size =
        static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4;
    icon.rgba.assign(size, 0);
    std::copy_n(rgba.begin(), std::min(size, rgba.size()), icon.rgba.begin());
    kit.icons.push_back(std::move(icon));
    // The id is the index into kit.icons, which only grows, so earlier ids stay valid.
    return {kit.icons.size() - 1};
}

void build_font_atlas(ImGuiContext* context) {
    KitData& kit = kit_data(context);
    ImFontAtlas& atlas = *context->IO.Fonts;
    bool added = false;
    // Boxes are registered only while none exist, so a later call adds no second box per font.
    if (kit.replacements.empty())
        for (const BakedFont& baked : kit.fonts) {
            register_replacement(atlas, baked.font, baked.line_height, kit);
            added = true;
        }
    for (AtlasIcon& icon : kit.icons)
        if (icon.rect < 0 && icon.width > 0 && icon.height > 0) {
            icon.rect = atlas.AddCustomRectRegular(icon.width, icon.height);
            added = true;
        }
    // Clearing the texture data makes GetTexDataAsRGBA32 build again and place the new rectangles.
    // Otherwise the built texture is reused and the painting below rewrites the same pixels.
    if (added || !atlas.IsBuilt()) atlas.ClearTexData();
    unsigned char* bytes = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&bytes, &width, &height);
    // RGBA32 data is 4 bytes per texel, read here as one 32-bit value each.
    auto* pixels = reinterpret_cast<std::uint32_t*>(bytes);
    for (const ReplacementGlyph& glyph : kit.replacements)
        paint_box(atlas, pixels, *atlas.GetCustomRectByIndex(glyph.rect));
    for (const AtlasIcon& icon : kit.icons)
        if (icon.rect >= 0) paint_icon(atlas, pixels, *atlas.GetCustomRectByIndex(icon.rect), icon);
}

IconUv icon_uv(ImGuiContext* context, IconId id) {
    KitData& kit = kit_data(context);
    ImFontAtlas& atlas = *context->IO.Fonts;
    // Zero UVs for an unknown id, an icon without a rectangle, or an atlas that has not been
    // built.
    if (id.index >= kit.icons.size() || kit.icons[id.index].rect < 0 || atlas.TexWidth == 0)
        return {};
    const ImFontAtlasCustomRect& r = *atlas.GetCustomRectByIndex(kit.icons[id.index].rect);
    const ImVec2 texel(atlas.TexUvScale.x, atlas.TexUvScale.y);
    // Half a texel inset on each side. Example: 64-wide texture, X = 10, Width = 16 gives u from
    // 10.5/64 to 25.5/64.
    return {ImVec2((r.X + 0.5f) * texel.x, (r.Y + 0.5f) * texel.y),
            ImVec2((r.X + r.Width - 0.5f) * texel.x, (r.Y + r.Height - 0.5f) * texel.y)};
}

void draw_icon(ImDrawList* draw_list, IconId icon, ImVec2 min, ImVec2 max, Rgba tint) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    const IconUv uv = icon_uv(context, icon);
    // GetColorU32 scales the tint's alpha by the style's alpha.
    draw_list->AddImage(context->IO.Fonts->TexID, min, max, uv.min, uv.max,
                        ImGui::GetColorU32(tint.packed()));
}

}  // namespace vokra_ui

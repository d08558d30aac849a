#pragma once
// The font atlas: the baked fonts, a visible replacement glyph per font, and pictures (product
// icons) as rectangles of the same texture. Dear ImGui 1.86's Vulkan back end binds only the
// font texture, so every picture the window draws lives in it and is drawn with its UVs.
//
// Order: typography::apply, add_icon for each picture, build_font_atlas, then the renderer
// uploads the texture (ImGui_ImplVulkan_CreateFontsTexture reads the pixels built here). Adding
// a picture later needs build_font_atlas and the upload again.

#include <cstddef>
#include <cstdint>
#include <span>

#include <imgui.h>

#include "ui/palette.hpp"

namespace vokra_ui {

// A picture held for the atlas.
struct IconId {
    std::size_t index = 0;
};

// Keeps a copy of an RGBA picture (8 bits per channel, not premultiplied, rows top to bottom)
// for the atlas; it is placed at the next build_font_atlas.
IconId add_icon(ImGuiContext* context, int width, int height, std::span<const std::uint8_t> rgba);

// Registers the pictures and replacement glyphs not yet in the atlas, builds the atlas as RGBA
// and paints them into it.
void build_font_atlas(ImGuiContext* context);

// The texture coordinates of a picture, inset by half a texel on every side (the sampler repeats
// at the texture's edges). Zero before the picture is built into the atlas.
struct IconUv {
    ImVec2 min;
    ImVec2 max;
};
IconUv icon_uv(ImGuiContext* context, IconId icon);

// Draws a picture over the rectangle with the atlas texture, tinted (white: as it is).
void draw_icon(ImDrawList* draw_list, IconId icon, ImVec2 min, ImVec2 max,
               Rgba tint = {255, 255, 255, 255});

}  // namespace vokra_ui

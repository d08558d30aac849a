#pragma once
// What the kit keeps per Dear ImGui context: made on first use and freed when the context is
// destroyed (through the context's shutdown hook). Only ui/ reads it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/theme.hpp"

namespace vokra_ui {

// One font baked into the atlas: a family at a size in points.
struct BakedFont {
    Family family;
    float size;
    ImFont* font;
    float line_height;  // pixels: Dear ImGui's size of the font
};

// A picture waiting for, or placed in, the font atlas.
struct AtlasIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    int rect = -1;  // the atlas's custom rectangle, once registered
};

// The drawn stand-in for a character the fonts lack, one per font.
struct ReplacementGlyph {
    ImFont* font = nullptr;
    int rect = -1;
};

struct KitData {
    ImGuiStorage values;  // the per-context store of values keyed by ids made from texts

    std::array<ThemeStyle, 2> styles{};  // by Theme
    bool styles_written = false;
    bool style_hook_added = false;
    ThemePreference preference = ThemePreference::System;
    std::optional<Theme> system_theme;
    Theme fallback = Theme::Dark;

    std::vector<BakedFont> fonts;
    std::vector<AtlasIcon> icons;
    std::vector<ReplacementGlyph> replacements;

    // Rows being laid out: their texts are not wrapped (layout.hpp).
    int rows_open = 0;

    // The text field being typed in and its text as it left the field (widgets.hpp).
    ImGuiID typing_field = 0;
    std::string typing_text;

    // The area the panels of the current pass have left free (layout.hpp).
    int free_area_frame = -1;
    ImVec2 free_min;
    ImVec2 free_max;

    // The frame in progress (see frame_driver.hpp).
    bool in_frame = false;
    bool second_pass = false;
    bool discard_requested = false;
    std::string discard_reason;
    std::optional<double> repaint_after;  // seconds from now, the smallest asked for
};

// The kit's data of a context, made on first use.
KitData& kit_data(ImGuiContext* context);

// The current context; never null inside a frame.
ImGuiContext* current_context();

}  // namespace vokra_ui

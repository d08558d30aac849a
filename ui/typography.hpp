#pragma once
// The kit's typography: Inter in three weights, the font families, the named text-style table
// of the window's plain widgets and the begin-pass hook that switches that table to the Inter
// weights from the second pass on.
//
// One Dear ImGui font is baked per family and size the window uses. Sizes are in points of em,
// as the font's designer meant them: Dear ImGui sizes a font by its line height (ascender minus
// descender), so each font is baked at em x (ascender - descender) / units per em pixels.
// A pass is one NewFrame ... EndFrame; a frame whose pass was discarded has two passes.

#include <cstdint>
#include <span>
#include <string_view>

#include <imgui.h>

#include "ui/palette.hpp"
#include "ui/text_style.hpp"

namespace vokra_ui::typography {

// Installs the fonts and families into the context's font atlas (dropping earlier fonts), writes
// the text-style table without weights into the dark and the light style, and registers the
// begin-pass hook once per context. Call between frames; the atlas is built afterwards by
// build_font_atlas (atlas.hpp), before the renderer uploads it.
void apply(ImGuiContext* context);

// The eight text styles, with or without the Inter weights.
TextStyles text_styles(bool weights);

// Replaces the whole text-style table of the theme's style.
void apply_text_styles(ImGuiContext* context, Theme theme, bool weights);

// The begin-pass hook ("vokra-ui-typography"): counts the pass; at the start of the second pass
// switches both styles to the table with weights. Then points Dear ImGui's default font at the
// effective style's body font.
void typography_pass_hook(ImGuiContext* context);

// Whether the hook is registered: a bool under "vokra-ui-typography-hook" in the context's
// store; absent reads as false.
bool hook_registered(ImGuiContext* context);
void set_hook_registered(ImGuiContext* context, bool registered);

// The passes counted: an unsigned 32-bit count under "vokra-ui-typography-pass"; absent reads
// as 0. The increment stores count + 1, and 4294967295 unchanged.
std::uint32_t pass_count(ImGuiContext* context);
void increment_pass_count(ImGuiContext* context, std::uint32_t count);

// The names of the fonts of a family, first choice first: "inter-400", "inter-500",
// "inter-600" and "proggy-clean" (the toolkit's own font).
std::span<const std::string_view> family_members(Family family);

// The family of an Inter weight: below 450 "inter-400", up to 599 "inter-500", else "inter-600".
Family family_for_weight(std::uint16_t weight);

// The baked font of the family at the size; when that size is not baked, the nearest one
// (draw it scaled). Null before apply.
ImFont* font(ImGuiContext* context, Family family, float size);

// The font of a text style in the effective theme's table.
ImFont* font(ImGuiContext* context, TextStyle style);

// The em size in points that a baked font was made for; 0 for a font the kit did not bake.
float em_size(ImGuiContext* context, const ImFont* font);

// The pixel height Dear ImGui needs to draw a TrueType font at an em size: em x (ascender -
// descender) / units per em, from the font's "head" and "hhea" tables; em itself when the
// tables can't be read.
float line_height_for_em(std::span<const unsigned char> font_file, float em);

}  // namespace vokra_ui::typography

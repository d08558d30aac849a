#pragma once
// The characters baked into the font atlas.

#include <imgui.h>

namespace vokra_ui {

// Pairs of first and last code points, ending with 0: Latin (with its extensions and combining
// marks), Greek, Cyrillic, general punctuation, currency and letter-like signs, arrows,
// mathematical operators and geometric shapes. Every character of the window's own texts lies in
// them; any other character is drawn as a visible replacement box.
const ImWchar* glyph_ranges();

// True when the code point lies in glyph_ranges().
bool in_glyph_ranges(unsigned code_point);

}  // namespace vokra_ui

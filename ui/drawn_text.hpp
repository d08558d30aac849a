#pragma once
// Reading back the texts a frame drew, from its draw data: every glyph is a textured rectangle
// of the font atlas, so the glyphs' rectangles give the characters, their place, size and
// colour. For tests of the window's layout and for the window's frame log.

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/palette.hpp"

namespace vokra_ui {

// One run of text on one line, drawn in one colour at one size.
struct DrawnText {
    std::string text;  // spaces found from the gaps between glyphs
    ImVec2 min;        // the run's box: from its first pen position on the line's top to the
    ImVec2 max;        // end of its last character's advance on the line's bottom
    Rgba colour;       // as drawn (a disabled region's dimming included)
    float size;        // the font's em size in points (its line height for a font not baked by
                       // the kit)

    ImVec2 centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
};

// The texts of the draw data in the order drawn. Glyphs of the current ImGui context's atlas
// are recognised; a glyph cut by a clipping rectangle is not. A run ends where the next glyph
// does not follow at a whole number of spaces (to a hundredth of a point), as it does inside
// one text; so two texts side by side stay apart unless they stand exactly spaces apart.
std::vector<DrawnText> drawn_texts(const ImDrawData* draw_data);

// The first text run that is exactly the text; none when there is none.
const DrawnText* find_text(const std::vector<DrawnText>& texts, std::string_view text);

}  // namespace vokra_ui

/*
 * Recovers the texts of a frame from its vertex buffers by matching each four-vertex rectangle's
 * texture corners against the visible glyphs of the current atlas. atlas_glyphs builds the UV
 * lookup. glyph_at checks one rectangle and scales that glyph's metrics back to drawn pixels.
 * drawn_texts then chains glyphs into runs while colour, size, line and a whole number of spaces
 * between them agree.
 */
#include "ui/drawn_text.hpp"

#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "base/utf8.hpp"
#include "ui/typography.hpp"

namespace vokra_ui {

namespace {

struct GlyphOf {
    const ImFont* font;
    const ImFontGlyph* glyph;
};

using UvKey = std::tuple<float, float, float, float>;

// Every visible glyph of the atlas by its texture rectangle.
std::map<UvKey, GlyphOf> atlas_glyphs() {
    std::map<UvKey, GlyphOf> glyphs;
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (const ImFont* font : atlas->Fonts) {
        for (const ImFontGlyph& glyph : font->Glyphs) {
            if (!glyph.Visible) continue;
            // When two glyphs share a texture rectangle, the first one found is kept.
            glyphs.try_emplace(UvKey{glyph.U0, glyph.V0, glyph.U1, glyph.V1},
                               GlyphOf{font, &glyph});
        }
    }
    return glyphs;
}

// One glyph as drawn: where its pen stood, its advance and its line.
struct Placed {
    std::uint32_t code_point;
    float pen_x;
    float advance;
    float line_top;
    float line_height;
    float size;
    float space;  // the width of a space at this size
    ImU32 colour;
};

// The glyph drawn by the four vertices from `at`, when they are one.
std::optional<Placed> glyph_at(const ImVector<ImDrawVert>& vertices, int at,
                               const std::map<UvKey, GlyphOf>& glyphs) {
    const ImDrawVert& a = vertices[at];
    const ImDrawVert& b = vertices[at + 1];
    const ImDrawVert& c = vertices[at + 2];
    const ImDrawVert& d = vertices[at + 3];
    // a is taken as the top-left and c as the bottom-right corner; the check below requires b
    // top-right and d bottom-left, as Dear ImGui writes a textured rectangle.
    const auto found = glyphs.find(UvKey{a.uv.x, a.uv.y, c.uv.x, c.uv.y});
    if (found == glyphs.end()) return std::nullopt;
    if (b.uv.x != c.uv.x || b.uv.y != a.uv.y || d.uv.x != a.uv.x || d.uv.y != c.uv.y)
        return std::nullopt;
    // Corners of different colours are not a glyph drawn in one colour.
    if (a.col != c.col) return std::nullopt;
    const ImFontGlyph& glyph = *found->second.glyph;
    const ImFont& font = *found->second.font;
    const float glyph_height = glyph.Y1 - glyph.Y0;
    // A zero-height glyph would make the scale below divide by zero.
    if (glyph_height <= 0) return std::nullopt;
    // Example: a glyph 10 tall in the atlas drawn 15 tall gives scale 1.5. The pen then stood at
    // a.pos.x - X0 * 1.5.
    const float scale = (c.pos.y - a.pos.y) / glyph_height;
    const ImFontGlyph* space = font.FindGlyphNoFallback(' ');
    const float em = typography::em_size(ImGui::GetCurrentContext(), &font);
    return Placed{glyph.Codepoint,
                  a.pos.x - glyph.X0 * scale,
                  glyph.AdvanceX * scale,
                  a.pos.y - glyph.Y0 * scale,
                  font.FontSize * scale,
                  (em > 0 ? em : font.FontSize) * scale,
                  (space != nullptr ? space->AdvanceX : font.FontSize / 4) * scale,
                  a.col};
}

Rgba unpacked(ImU32 colour) {
    // Dear ImGui's default ImU32 holds red in the low byte and alpha in the high byte.
    return Rgba{static_cast<std::uint8_t>(colour & 0xFF), static_cast<std::uint8_t>(colour >> 8),
                static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 24)};
}

}  // namespace

std::vector<DrawnText> drawn_texts(const ImDrawData* draw_data) {
    std::vector<DrawnText> texts;
    // Without a context there is no atlas to match glyphs against.
    if (draw_data == nullptr || ImGui::GetCurrentContext() == nullptr) return texts;
    const std::map<UvKey, GlyphOf> glyphs = atlas_glyphs();
    for (int l = 0; l < draw_data->CmdListsCount; ++l) {
        const ImVector<ImDrawVert>& vertices = draw_data->CmdLists[l]->VtxBuffer;
        std::optional<Placed> last;
        // at + 3 < Size keeps four vertices in reach for glyph_at.
        for (int at = 0; at + 3 < vertices.Size;) {
            const auto placed = glyph_at(vertices, at, glyphs);
            if (!placed) {
                // Other geometry can hold any number of vertices, so the search moves on by one
                // vertex rather than four.
                ++at;
                continue;
            }
            at += 4;
            // Inside one text the pen moves by whole advances, so a gap of whole spaces (to a
            // hundredth of a point) is spaces; any other gap starts a new run.
            const float gap = last ? placed->pen_x - (last->pen_x + last->advance) : 0;
            // Example: a space 4 wide and a gap of 8.003 give 2 spaces, and the 0.003 left over is
            // under 0.01, so the glyph joins after two spaces.
            const float spaces = std::round(gap / placed->space);
            const bool joins = last && placed->colour == last->colour &&
                               std::fabs(placed->size - last->size) < 0.01f &&
                               std::fabs(placed->line_top - last->line_top) < 0.01f &&
                               spaces >= 0 && spaces <= 8 &&
                               std::fabs(gap - spaces * placed->space) < 0.01f;
            if (!joins) {
                // min and max both start at the first pen position; max grows with each glyph
                // below.
                texts.push_back(DrawnText{{},
                                          ImVec2(placed->pen_x, placed->line_top),
                                          ImVec2(placed->pen_x, placed->line_top),
                                          unpacked(placed->colour),
                                          placed->size});
            } else {
                texts.back().text.append(static_cast<std::size_t>(spaces), ' ');
            }
            DrawnText& text = texts.back();
            // The code point is appended as UTF-8.
            vokra_daxel_base::utf8::append(text.text, placed->code_point);
            text.max =
                ImVec2(placed->pen_x + placed->advance, placed->line_top + placed->line_height);
            // last is reset for each command list, so a run never continues into another list.
            last = placed;
        }
    }
    return texts;
}

const DrawnText* find_text(const std::vector<DrawnText>& texts, std::string_view text) {
    // A linear search, returning the first match in drawing order.
    for (const DrawnText& drawn : texts)
        if (drawn.text == text) return &drawn;
    return nullptr;
}

}  // namespace vokra_ui

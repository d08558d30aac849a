#pragma once
// The window's own texts: the text specs, styled texts (a text with a size, a family and a
// colour), capital labels, and drawing them.

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "base/case_mapping.hpp"
#include "ui/palette.hpp"
#include "ui/text_style.hpp"

namespace vokra_ui {

// A text style of the window's own texts: size and line height in points, and the Inter weight
// that picks the family. styled_text does not use the line height.
struct TextLook {
    float size;
    float line_height;
    std::uint16_t weight;
};

inline constexpr TextLook TITLE{16, 22, 600};    // screen, dialog and form titles
inline constexpr TextLook HEADING{14, 19, 600};  // primary button labels, row headings
inline constexpr TextLook BODY{13, 18, 500};     // running text, secondary button labels
inline constexpr TextLook SMALL{11, 14, 550};    // small print
inline constexpr TextLook BRAND{24, 30, 600};    // the brand words of the top bar

// The size and family of capital labels.
inline constexpr float caps_size = 10.5f;
inline constexpr Family caps_family = Family::Inter600;

// A text with only its size, family and colour set.
struct StyledText {
    std::string text;
    float size = BODY.size;
    Family family = Family::Inter500;
    Rgba colour;
};

// A copy of the text at the look's size, in the weight's family, in the colour.
StyledText styled_text(std::string_view text, const TextLook& look, Rgba colour);

// The text upper-cased with the full Unicode mapping, 10.5 points, "inter-600", in the colour.
StyledText caps_text(std::string_view text, Rgba colour);

// The text upper-cased with the full Unicode mapping ("ß" gives "SS", "ﬁ" gives "FI").
using vokra_daxel_base::upper_case;

// Draws a styled text as one label item of the current window, wrapped at the right edge of
// the available width (not inside a Row, whose texts keep to one line).
void label(const StyledText& text);

// The size a styled text takes, without wrapping.
ImVec2 text_size(const StyledText& text);

// Makes a family at a size the current font until the scope ends (a size the atlas does not
// hold is drawn scaled from the nearest one).
class FontScope {
public:
    FontScope(Family family, float size);
    explicit FontScope(TextStyle style);
    ~FontScope();
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    void push(ImFont* font, float size);
    bool pushed_ = false;
    bool scaled_ = false;
    float window_scale_ = 1.0f;
};

}  // namespace vokra_ui

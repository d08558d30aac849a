/*
 * Defines the two fixed colour sets and picks one per theme. DARK and LIGHT are built from opaque
 * hex() colours, entries() lists a set's 22 fields in member order, and palette_for maps a context
 * to its set through theme::effective.
 */
#include "ui/palette.hpp"

#include "ui/theme.hpp"

namespace vokra_ui {

// Designated initializers must follow Palette's member order, so a new colour goes in here, in
// LIGHT and in entries() at the same position.
const Palette DARK{
    .background = hex(0x101216),
    .surface = hex(0x171A20),
    .surface_raised = hex(0x1E222A),
    .surface_hover = hex(0x272C35),
    .border = hex(0x343A45),
    .border_strong = hex(0x3E4654),
    .border_hover = hex(0x4A5260),
    .text = hex(0xF4F5F7),
    .text_weak = hex(0xA9B0BC),
    .accent = hex(0x4CC9D8),
    .accent_strong = hex(0x79D7E3),
    .accent_strongest = hex(0x92E4ED),
    .accent_soft = hex(0x254B54),
    .text_faint = hex(0x6F7682),
    .danger = hex(0xFF707A),
    .warning = hex(0xF2B84B),
    .success = hex(0x43C59E),
    .tile_red = hex(0xFF7A82),
    .tile_blue = hex(0x56A8FF),
    .tile_violet = hex(0xA98AFF),
    .tile_amber = hex(0xF2B84B),
    .tile_green = hex(0x43C59E),
};

// Each field pairs with the same field of DARK; hex() gives every entry an alpha of 255.
const Palette LIGHT{
    .background = hex(0xF2F3F5),
    .surface = hex(0xFFFFFF),
    .surface_raised = hex(0xE9EBEF),
    .surface_hover = hex(0xDDE1E6),
    .border = hex(0xC8CDD5),
    .border_strong = hex(0xBFC6D0),
    .border_hover = hex(0xAAB1BC),
    .text = hex(0x171A1F),
    .text_weak = hex(0x5C6470),
    .accent = hex(0x247F91),
    .accent_strong = hex(0x176B7B),
    .accent_strongest = hex(0x0C6575),
    .accent_soft = hex(0xCBEAF0),
    .text_faint = hex(0x8A929D),
    .danger = hex(0xB83A45),
    .warning = hex(0x8A5A00),
    .success = hex(0x147D62),
    .tile_red = hex(0xC64C55),
    .tile_blue = hex(0x2478C7),
    .tile_violet = hex(0x7750C9),
    .tile_amber = hex(0x9D6C00),
    .tile_green = hex(0x147D62),
};

// The array follows the member order, so index i names the same role in both palettes; a field
// added to Palette must be added here and the size of 22 raised.
std::array<Rgba, 22> Palette::entries() const {
    return {background,    surface,          surface_raised, surface_hover, border,
            border_strong, border_hover,     text,           text_weak,     accent,
            accent_strong, accent_strongest, accent_soft,    text_faint,    danger,
            warning,       success,          tile_red,       tile_blue,     tile_violet,
            tile_amber,    tile_green};
}

// Every theme other than Light, including a value outside the enum, gets DARK.
const Palette& palette_of(Theme theme) { return theme == Theme::Light ? LIGHT : DARK; }

const Palette& palette_for(ImGuiContext* context) { return palette_of(theme::effective(context)); }

}  // namespace vokra_ui

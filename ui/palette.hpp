#pragma once
// The window's colours: one set of 22 per theme, dark and light. Every colour the window's own
// drawing uses comes from the Palette of the frame (palette_for), handed down by reference.

#include <array>
#include <cstddef>
#include <cstdint>

struct ImGuiContext;

namespace vokra_ui {

// An 8-bit-per-channel sRGB colour with alpha.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;

    constexpr bool operator==(const Rgba&) const = default;
    // The colour packed the way Dear ImGui's draw lists take it.
    constexpr std::uint32_t packed() const {
        return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 |
               std::uint32_t{a} << 24;
    }
};

// "#RRGGBB" as an opaque colour.
constexpr Rgba hex(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb), 255};
}

// The 22 colours of one theme, in their fixed order.
struct Palette {
    Rgba background;        // deepest ground; text on primary buttons
    Rgba surface;           // window and panel fill, dialog cards, the user's own bubbles
    Rgba surface_raised;    // fill of widgets at rest, the maker's bubbles
    Rgba surface_hover;     // fill of hovered, pressed and open widgets
    Rgba border;            // outlines of windows, cards, bubbles and widgets at rest
    Rgba border_strong;     // a shade between border and border_hover
    Rgba border_hover;      // borders of hovered and open widgets
    Rgba text;              // main text
    Rgba text_weak;         // secondary text
    Rgba accent;            // primary buttons, pressed borders, selection outline, links
    Rgba accent_strong;     // an accent shade with more contrast
    Rgba accent_strongest;  // the accent shade with the most contrast
    Rgba accent_soft;       // selection fill
    Rgba text_faint;        // faint text
    Rgba danger;            // error texts, destructive buttons
    Rgba warning;           // "Update available"
    Rgba success;           // "Installed", confirmations
    Rgba tile_red;
    Rgba tile_blue;
    Rgba tile_violet;
    Rgba tile_amber;
    Rgba tile_green;

    // The entries in their fixed order.
    std::array<Rgba, 22> entries() const;
};

extern const Palette DARK;
extern const Palette LIGHT;

// A theme: which of the two sets of colours and styles is in effect.
enum class Theme : unsigned char { Dark, Light };

// The Palette of a theme.
const Palette& palette_of(Theme theme);

// The Palette of the context's effective theme (the preference, else the system's theme as last
// reported, else the fallback theme). Called once at the start of each frame's drawing.
const Palette& palette_for(ImGuiContext* context);

}  // namespace vokra_ui

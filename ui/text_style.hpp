#pragma once
// Font families and the named text styles of the window's plain widgets.

#include <array>
#include <cstddef>
#include <string_view>

namespace vokra_ui {

// A font family: the toolkit's two generic families and one family per Inter weight.
enum class Family : unsigned char { Proportional, Monospace, Inter400, Inter500, Inter600 };

// "proportional", "monospace", "inter-400", "inter-500" or "inter-600".
std::string_view family_name(Family family);

// The eight named text styles, in the table's order.
enum class TextStyle : unsigned char {
    Small,
    Body,
    Monospace,
    Button,
    Heading,
    Value,
    Label,
    Caption
};

inline constexpr std::size_t text_style_count = 8;

// "small", "body", "monospace", "button", "heading", "vokra-value", "vokra-label" or
// "vokra-caption".
std::string_view text_style_name(TextStyle style);

// One entry of the text-style table: a size in points and a family.
struct TextStyleEntry {
    float size = 0;
    Family family = Family::Proportional;

    constexpr bool operator==(const TextStyleEntry&) const = default;
};

// The whole table, indexed by TextStyle.
struct TextStyles {
    std::array<TextStyleEntry, text_style_count> entries{};

    const TextStyleEntry& operator[](TextStyle style) const {
        return entries[static_cast<std::size_t>(style)];
    }
    constexpr bool operator==(const TextStyles&) const = default;
};

}  // namespace vokra_ui

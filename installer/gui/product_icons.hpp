#pragma once
// Product icons: a picture from the built-in table for the products the program knows, a letter
// tile for every other product (a rounded square with one to three letters of its name, in one
// of six colours fixed by a hash of its id).
//
// The window's renderer binds only the font atlas, so the built-in pictures are decoded once at
// start-up and placed in the atlas (add_product_icons, before the atlas is built and uploaded);
// the App's icon cache then holds each id's picture, or none, for the rest of the run.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "installer/gui/app.hpp"
#include "installer/gui/card.hpp"

namespace vokra_daxel::gui {

// The PNG (128 × 128) of the built-in table's entry whose id is exactly the given one; none
// when the table has no picture for it.
std::optional<std::span<const std::uint8_t>> builtin_icon(std::string_view id);

// Decodes every picture of the built-in table and adds it to the font atlas, noting it in the
// App's icon cache under its id (none when it does not decode). create_app calls it once, before
// the atlas is built.
void add_product_icons(App& app);

// Paints the card's icon into a square of size × size points (52 in the grid, 34 in the list):
// its picture from the icon cache, else its letter tile. An id met for the first time gets its
// cache entry.
void paint_icon(App& app, const Palette& palette, const Card& card, float size);

// The first character of each non-empty word, in order, at most n characters.
std::string letter_tile_initials(std::span<const std::string_view> words, std::size_t n);

// The letters of a card's tile, from its display name: the first letters of the first two
// words, or, when a later word holds a digit, the first letter followed by that word; at most
// three characters, upper-cased with the full Unicode mapping.
std::string tile_initials(std::string_view name);

// FNV-1a (32 bits) of the id's bytes, then mixed; the same on every computer and in every run.
std::uint32_t tile_hash(std::string_view id);

// The tile colour of an id: accent, blue, red, violet, amber or green, by its hash mod 6.
vokra_ui::Rgba tile_colour(const Palette& palette, std::string_view id);

// The corner radius of a tile of a size: 22 % of it, limited to 0…255 and cut to whole points.
float tile_corner_radius(float size);

}  // namespace vokra_daxel::gui

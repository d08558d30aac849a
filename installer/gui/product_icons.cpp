/*
 * Paints product icons. A table maps known ids to embedded PNGs, which add_product_icons decodes
 * into the atlas and records in the App's icon_cache. paint_icon looks a card up in that cache and
 * draws its picture, or else a letter tile. The tile takes its letters from tile_initials over the
 * card's name, its colour from a hash of the id, and its corner radius from its size.
 */
#include "installer/gui/product_icons.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <imgui_internal.h>

#include "base/utf8.hpp"
#include "installer/gui/window_icon.hpp"
#include "ui/text.hpp"
#include "ui/typography.hpp"

namespace vokra_daxel::gui {

// Built into the program from icons/ (drawn by icons/draw-product-icons).
extern const std::span<const unsigned char> icon_basso_png;
extern const std::span<const unsigned char> icon_tape_eq_png;
extern const std::span<const unsigned char> icon_loop_lab_png;

namespace {

namespace utf8 = vokra_daxel_base::utf8;

struct BuiltinIcon {
    std::string_view id;
    // Holds the address of the embedded span and reads through it at use, rather than copying it
    // into the table.
    const std::span<const unsigned char>* png;
};

const BuiltinIcon builtin_icons[] = {
    {"com.vokra.basso", &icon_basso_png},
    {"com.vokra.vokra-tape-eq", &icon_tape_eq_png},
    {"com.vokra.loop-lab", &icon_loop_lab_png},
};

// The characters of a text as UTF-8 pieces (a byte that is not UTF-8 is one piece).
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t code_point = 0;
        // decode returns 0 for a byte that isn't UTF-8; raising that to 1 makes it its own piece
        // and keeps the loop moving, so it always ends.
        const std::size_t n = std::max<std::size_t>(1, utf8::decode(text, at, code_point));
        pieces.push_back(text.substr(at, n));
        at += n;
    }
    return pieces;
}

std::string_view first_character(std::string_view text) {
    if (text.empty()) return {};
    std::uint32_t code_point = 0;
    return text.substr(0, std::max<std::size_t>(1, utf8::decode(text, 0, code_point)));
}

// Consecutive, leading or trailing spaces yield empty pieces; for example, "Tape  EQ" gives
// "Tape", "" and "EQ". At least one piece is always returned.
std::vector<std::string_view> split_at_spaces(std::string_view name) {
    std::vector<std::string_view> pieces;
    for (std::size_t begin = 0;;) {
        const std::size_t end = name.find(' ', begin);
        // When no space is left, npos is passed as the length, which takes the rest of the name.
        pieces.push_back(name.substr(begin, end == std::string_view::npos ? end : end - begin));
        if (end == std::string_view::npos) return pieces;
        begin = end + 1;
    }
}

void paint_letter_tile(const Palette& palette, const Card& card, ImVec2 min, float size) {
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    const ImVec2 max(min.x + size, min.y + size);
    const float radius = tile_corner_radius(size);
    draw_list->AddRectFilled(min, max, ImGui::GetColorU32(palette.surface_hover.packed()), radius);
    draw_list->AddRect(ImVec2(min.x + 0.5f, min.y + 0.5f), ImVec2(max.x - 0.5f, max.y - 0.5f),
                       ImGui::GetColorU32(palette.border.packed()), radius, 0, 1.0f);
    const std::string initials = tile_initials(card.name);
    // A name with no letters leaves the blank, outlined tile.
    if (initials.empty()) return;
    // Three letters get a smaller em so they fit across the tile.
    const float em = size * (initials.size() >= 3 ? 0.30f : 0.38f);
    ImGuiContext* context = ImGui::GetCurrentContext();
    ImFont* font = vokra_ui::typography::font(context, vokra_ui::Family::Inter600, em);
    if (font == nullptr) return;
    // The kit bakes a font for an em size at its line height in pixels: scale that height.
    const float baked_em = vokra_ui::typography::em_size(context, font);
    const float text_size = baked_em > 0 ? font->FontSize * em / baked_em : em;
    const char* begin = initials.data();
    const char* end = begin + initials.size();
    const ImVec2 extent = font->CalcTextSizeA(text_size, FLT_MAX, 0, begin, end);
    // The centred position is rounded so the glyphs start on whole pixels.
    const ImVec2 at(std::round(min.x + (size - extent.x) / 2),
                    std::round(min.y + (size - extent.y) / 2));
    // The colour comes from the id, so a product keeps its colour across runs.
    draw_list->AddText(font, text_size, at,
                       ImGui::GetColorU32(tile_colour(palette, card.id).packed()), begin, end);
}

}  // namespace

std::optional<std::span<const std::uint8_t>> builtin_icon(std::string_view id) {
    for (const BuiltinIcon& icon : builtin_icons)
        if (icon.id == id) return *icon.png;
    return std::nullopt;
}

void add_product_icons(App& app) {
    for (const BuiltinIcon& icon : builtin_icons) {
        std::optional<vokra_ui::IconId> added;
        // A picture that fails to decode is cached as none, so its cards show a letter tile.
        if (const auto image = decode_png(*icon.png))
            added = vokra_ui::add_icon(app.context, image->width, image->height, image->pixels);
        // insert_or_assign means a second call replaces earlier entries instead of keeping them.
        app.icon_cache.insert_or_assign(std::string(icon.id), added);
    }
}

void paint_icon(App& app, const Palette& palette, const Card& card, float size) {
    // An id the built-in table holds got its entry at start-up; any other has no picture.
    auto cached = app.icon_cache.find(card.id);
    if (cached == app.icon_cache.end())
        cached = app.icon_cache.emplace(card.id, std::nullopt).first;

    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The square is reserved whether or not it is painted; when it is clipped, nothing is drawn.
    ImGui::Dummy(ImVec2(size, size));
    if (!ImGui::IsItemVisible()) return;
    if (cached->second) {
        vokra_ui::draw_icon(ImGui::GetWindowDrawList(), *cached->second, min,
                            ImVec2(min.x + size, min.y + size));
        return;
    }
    paint_letter_tile(palette, card, min, size);
}

std::string letter_tile_initials(std::span<const std::string_view> words, std::size_t n) {
    std::string letters;
    std::size_t count = 0;
    for (const std::string_view word : words) {
        // Checked before each word, so n = 0 yields an empty string.
        if (count == n) break;
        if (word.empty()) continue;
        letters += first_character(word);
        ++count;
    }
    return letters;
}

std::string tile_initials(std::string_view name) {
    const std::vector<std::string_view> pieces = split_at_spaces(name);
    std::string letters;
    // The search starts at the second piece, which split_at_spaces always allows since it returns
    // at least one piece; a digit in the first word doesn't count.
    const auto with_digit = std::find_if(pieces.begin() + 1, pieces.end(), [](std::string_view p) {
        return std::any_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; });
    });
    if (pieces.size() >= 2 && with_digit != pieces.end()) {
        // For example, "Loop Lab 2" finds "2" and gives "L2", while "Tape EQ" goes to the else
        // branch and gives "TE".
        letters = std::string(first_character(pieces.front())) + std::string(*with_digit);
    } else {
        letters = letter_tile_initials(pieces, 2);
    }
    std::string kept;
    const std::vector<std::string_view> all = characters(letters);
    // The cut counts UTF-8 characters, not bytes; "Mix 1024" gives "M1024", which is cut to "M10".
    for (std::size_t i = 0; i < std::min<std::size_t>(3, all.size()); ++i) kept += all[i];
    return vokra_ui::upper_case(kept);
}

std::uint32_t tile_hash(std::string_view id) {
    std::uint32_t h = 0x811c9dc5u;
    for (const char c : id) h = (h ^ static_cast<std::uint8_t>(c)) * 0x01000193u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

vokra_ui::Rgba tile_colour(const Palette& palette, std::string_view id) {
    const vokra_ui::Rgba colours[] = {palette.accent,      palette.tile_blue,  palette.tile_red,
                                      palette.tile_violet, palette.tile_amber, palette.tile_green};
    // The hash mod 6 indexes the six colours in the order listed above.
    return colours[tile_hash(id) % 6];
}

float tile_corner_radius(float size) {
    // std::clamp lets NaN through, since both comparisons fail, so isnan catches it afterwards.
    // Size 52 gives 11.44, truncated to 11; size 34 gives 7.48, truncated to 7.
    const float radius = std::clamp(size * 0.22f, 0.0f, 255.0f);
    return std::isnan(radius) ? 0.0f : std::trunc(radius);
}

}  // namespace vokra_daxel::gui

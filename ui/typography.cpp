/*
 * Bakes every family and size the window draws into Dear ImGui's font atlas and picks baked fonts
 * for later text. apply clears the atlas and adds each baked_fonts entry as one font with its
 * members merged. It records each font with its em size in the kit data, writes both themes'
 * text-style tables and registers a hook once. The hook counts passes, switches the tables from
 * the proportional family to the Inter weights on the second pass, and keeps the body style's font
 * as the default. Pixel sizes come from each Inter file's own metrics.
 */
#include "ui/typography.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

#include <imgui_internal.h>

#include "ui/embedded.hpp"
#include "ui/glyph_ranges.hpp"
#include "ui/kit_data.hpp"
#include "ui/store.hpp"
#include "ui/theme.hpp"

namespace vokra_ui::typography {

namespace {

// Every family and size the window draws text in: the text-style table in both columns, the
// text specs (16, 14, 13, 11 and 24 points) and the capital labels (10.5 points).
struct Baked {
    Family family;
    float size;
};
constexpr Baked baked_fonts[] = {
    {Family::Proportional, 11}, {Family::Proportional, 12}, {Family::Proportional, 13},
    {Family::Proportional, 16}, {Family::Monospace, 12},    {Family::Inter500, 11},
    {Family::Inter500, 13},     {Family::Inter600, 10.5f},  {Family::Inter600, 12},
    {Family::Inter600, 14},     {Family::Inter600, 16},     {Family::Inter600, 24},
};

std::span<const unsigned char> inter_file(std::string_view name) {
    if (name == "inter-400") return embedded::inter_400;
    if (name == "inter-500") return embedded::inter_500;
    return embedded::inter_600;
}

std::uint32_t read_u16(std::span<const unsigned char> b, std::size_t at) {
    // Reads big-endian, as sfnt files store numbers; a read past the end of the span gives 0.
    return at + 2 <= b.size() ? std::uint32_t{b[at]} << 8 | b[at + 1] : 0;
}
std::uint32_t read_u32(std::span<const unsigned char> b, std::size_t at) {
    return read_u16(b, at) << 16 | read_u16(b, at + 2);
}
std::int16_t read_i16(std::span<const unsigned char> b, std::size_t at) {
    // Reinterprets the 16 bits as two's complement, so a stored 0xFE0C reads as -500.
    return static_cast<std::int16_t>(read_u16(b, at));
}

// The offset of a table in an sfnt file, 0 when absent.
std::size_t table_offset(std::span<const unsigned char> file, const char (&tag)[5]) {
    const std::uint32_t count = read_u16(file, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Table records follow the 12-byte header and are 16 bytes each (tag, checksum, offset,
        // length), so the offset sits 8 bytes into a record.
        const std::size_t record = 12 + 16 * std::size_t{i};
        if (record + 16 > file.size()) return 0;
        if (std::equal(tag, tag + 4, file.begin() + static_cast<std::ptrdiff_t>(record)))
            return read_u32(file, record + 8);
    }
    return 0;
}

ImFont* add_member(ImFontAtlas& atlas, std::string_view member, Family family, float size,
                   bool merge) {
    ImFontConfig config;
    config.MergeMode = merge;
    // Names the config after member, family and size: inter-600 in the Inter600 family at 10.5 pt
    // gives "inter-600, inter-600 10.5 pt", since %g drops trailing zeros.
    std::snprintf(config.Name, sizeof config.Name, "%.*s, %s %g pt",
                  static_cast<int>(member.size()), member.data(), family_name(family).data(),
                  static_cast<double>(size));
    if (member == "proggy-clean") {
        // Dear ImGui's default font: the whole monospace family, unchanged, at the size of its
        // text style; a fallback of the proportional family at the line height of Inter.
        config.SizePixels =
            family == Family::Monospace ? size : line_height_for_em(embedded::inter_400, size);
        return atlas.AddFontDefault(&config);
    }
    const std::span<const unsigned char> file = inter_file(member);
    config.FontDataOwnedByAtlas = false;  // the bytes are static: no copy
    config.OversampleH = 2;
    config.OversampleV = 1;
    config.SizePixels = line_height_for_em(file, size);
    return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(file.data()),
                                      static_cast<int>(file.size()), config.SizePixels, &config,
                                      glyph_ranges());
}

ImFont* add_family(ImFontAtlas& atlas, Family family, float size) {
    ImFont* font = nullptr;
    for (std::string_view member : family_members(family)) {
        // Only the first member starts a new font and every later one is merged into it, so the
        // first member's font is the family's font.
        ImFont* added = add_member(atlas, member, family, size, font != nullptr);
        if (font == nullptr) font = added;
    }
    return font;
}

}  // namespace

std::span<const std::string_view> family_members(Family family) {
    static constexpr std::string_view inter_400[] = {"inter-400"};
    static constexpr std::string_view inter_500[] = {"inter-500"};
    static constexpr std::string_view inter_600[] = {"inter-600"};
    // The proportional family begins with Inter; the toolkit's default font stays behind it.
    static constexpr std::string_view proportional[] = {"inter-400", "proggy-clean"};
    // The toolkit's own monospace font alone, as the toolkit gives it.
    static constexpr std::string_view monospace[] = {"proggy-clean"};
    switch (family) {
        case Family::Proportional: return proportional;
        case Family::Monospace: return monospace;
        case Family::Inter400: return inter_400;
        case Family::Inter500: return inter_500;
        case Family::Inter600: return inter_600;
    }
    return {};
}

Family family_for_weight(std::uint16_t weight) {
    // The thresholds sit between the weights: 449 gives Inter400, 550 gives Inter500, and 600 and
    // above give Inter600.
    if (weight < 450) return Family::Inter400;
    if (weight < 600) return Family::Inter500;
    return Family::Inter600;
}

float line_height_for_em(std::span<const unsigned char> file, float em) {
    const std::size_t head = table_offset(file, "head");
    const std::size_t hhea = table_offset(file, "hhea");
    // Falls back to the em itself when either table is missing, when the units per em are 0, or
    // when the ascender is not above the descender.
    if (head == 0 || hhea == 0) return em;
    const std::uint32_t units_per_em = read_u16(file, head + 18);
    const int ascender = read_i16(file, hhea + 4);
    const int descender = read_i16(file, hhea + 6);
    if (units_per_em == 0 || ascender <= descender) return em;
    // Line height = em × (ascender − descender) / units per em; with 1000 units, ascender 900 and
    // descender −300, 13 pt gives 13 × 1200 / 1000 = 15.6.
    return em * static_cast<float>(ascender - descender) / static_cast<float>(units_per_em);
}

TextStyles text_styles(bool weights) {
    // Without weights, every non-monospace style uses the proportional family; with them, regular
    // styles use Inter500 and strong ones Inter600.
    const Family regular = weights ? Family::Inter500 : Family::Proportional;
    const Family strong = weights ? Family::Inter600 : Family::Proportional;
    TextStyles table;
    table.entries = {{
        {11, regular},            // small
        {13, regular},            // body
        {12, Family::Monospace},  // monospace
        {13, regular},            // button
        {16, strong},             // heading
        {12, Family::Monospace},  // vokra-value
        {12, strong},             // vokra-label
        {11, regular},            // vokra-caption
    }};
    return table;
}

void apply_text_styles(ImGuiContext* context, Theme theme, bool weights) {
    theme::style(context, theme).text_styles = text_styles(weights);
}

void apply(ImGuiContext* context) {
    KitData& kit = kit_data(context);
    ImGuiIO& io = context->IO;
    ImFontAtlas& atlas = *io.Fonts;
    // Clearing drops every earlier font, so the default font and the kit's font list are cleared
    // with it. The replacements are cleared too, and each icon's rect index is reset to -1.
    atlas.Clear();
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    io.FontDefault = nullptr;
    kit.fonts.clear();
    kit.replacements.clear();
    for (AtlasIcon& icon : kit.icons) icon.rect = -1;
    for (const Baked& baked : baked_fonts) {
        // The index of the first config this family adds; its SizePixels, the pixel size actually
        // baked, is stored beside the em size.
        const int first = atlas.ConfigData.Size;
        ImFont* added = add_family(atlas, baked.family, baked.size);
        kit.fonts.push_back({baked.family, baked.size, added, atlas.ConfigData[first].SizePixels});
    }
    // The tables start without weights; the hook switches them on the second pass.
    apply_text_styles(context, Theme::Dark, false);
    apply_text_styles(context, Theme::Light, false);
    io.FontDefault = font(context, TextStyle::Body);
    // Only the first apply registers the hook; the flag lives in the context store rather than in
    // the atlas.
    if (hook_registered(context)) return;
    set_hook_registered(context, true);
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePre;
    hook.Owner = ImHashStr("vokra-ui-typography");
    hook.Callback = [](ImGuiContext* ctx, ImGuiContextHook*) { typography_pass_hook(ctx); };
    ImGui::AddContextHook(context, &hook);
}

void typography_pass_hook(ImGuiContext* context) {
    const std::uint32_t count = pass_count(context);
    increment_pass_count(context, count);
    // The count read on the first pass is 0, so this runs once, on the second pass; the saturating
    // increment keeps the count from wrapping back to 1.
    if (count == 1) {
        apply_text_styles(context, Theme::Dark, true);
        apply_text_styles(context, Theme::Light, true);
    }
    // Dear ImGui's plain widgets draw in the default font: the body style's.
    if (ImFont* body = font(context, TextStyle::Body)) context->IO.FontDefault = body;
}

bool hook_registered(ImGuiContext* context) {
    return context_store(context).GetBool(store_id("vokra-ui-typography-hook"), false);
}

void set_hook_registered(ImGuiContext* context, bool registered) {
    context_store(context).SetBool(store_id("vokra-ui-typography-hook"), registered);
}

std::uint32_t pass_count(ImGuiContext* context) {
    return std::bit_cast<std::uint32_t>(
        context_store(context).GetInt(store_id("vokra-ui-typography-pass"), 0));
}

void increment_pass_count(ImGuiContext* context, std::uint32_t count) {
    const std::uint32_t next =
        count == std::numeric_limits<std::uint32_t>::max() ? count : count + 1;
    context_store(context).SetInt(store_id("vokra-ui-typography-pass"), std::bit_cast<int>(next));
}

ImFont* font(ImGuiContext* context, Family family, float size) {
    ImFont* best = nullptr;
    float best_distance = std::numeric_limits<float>::infinity();
    for (const BakedFont& baked : kit_data(context).fonts) {
        if (baked.family != family) continue;
        // Prefer the nearest size, and a larger one over a smaller one at the same distance.
        const float distance = std::fabs(baked.size - size) - (baked.size >= size ? 0.001f : 0.0f);
        if (distance < best_distance) {
            best = baked.font;
            best_distance = distance;
        }
    }
    // A family baked at no size (inter-400 alone): the proportional family, which begins with it.
    if (best == nullptr && family != Family::Proportional)
        return font(context, Family::Proportional, size);
    return best;
}

ImFont* font(ImGuiContext* context, TextStyle style) {
    const TextStyleEntry& entry =
        theme::style(context, theme::effective(context)).text_styles[style];
    return font(context, entry.family, entry.size);
}

float em_size(ImGuiContext* context, const ImFont* font) {
    // Matches by pointer and returns the em size, not the baked pixel size; a font not baked here
    // gives 0, which makes FontScope skip its scaling.
    for (const BakedFont& baked : kit_data(context).fonts)
        if (baked.font == font) return baked.size;
    return 0;
}

}  // namespace vokra_ui::typography

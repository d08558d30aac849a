/*
 * Turns text specs into styled texts and draws or measures them in a chosen family and size.
 * FontScope pushes the nearest baked font for the family. When that font's em size differs from
 * the asked size, it rescales the current window's font and then restores the previous scale and
 * pops the font when the scope ends. label and text_size both open a FontScope first, so drawing
 * and measuring use the same font and scale.
 */
#include "ui/text.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "base/utf8.hpp"
#include "ui/kit_data.hpp"
#include "ui/typography.hpp"

namespace vokra_ui {

namespace utf8 = vokra_daxel_base::utf8;

StyledText styled_text(std::string_view text, const TextLook& look, Rgba colour) {
    return {std::string(text), look.size, typography::family_for_weight(look.weight), colour};
}

StyledText caps_text(std::string_view text, Rgba colour) {
    return {upper_case(text), caps_size, caps_family, colour};
}

FontScope::FontScope(Family family, float size) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    push(typography::font(context, family, size), size);
}

FontScope::FontScope(TextStyle style) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    ImFont* font = typography::font(context, style);
    push(font, typography::em_size(context, font));
}

void FontScope::push(ImFont* font, float size) {
    if (font == nullptr) return;
    ImGuiContext* context = ImGui::GetCurrentContext();
    ImGui::PushFont(font);
    pushed_ = true;
    const float baked = typography::em_size(context, font);
    ImGuiWindow* window = context->CurrentWindow;
    // Scales only when the baked em differs by more than 0.01 pt and a window is current. For
    // example, Inter600 asked at 15 pt picks the 16 pt bake, so a window scale of 1 becomes 15 /
    // 16 = 0.9375.
    if (baked > 0 && std::fabs(baked - size) > 0.01f && window != nullptr) {
        window_scale_ = window->FontWindowScale;
        scaled_ = true;
        ImGui::SetWindowFontScale(window_scale_ * size / baked);
    }
}

FontScope::~FontScope() {
    if (!pushed_) return;
    if (scaled_) ImGui::SetWindowFontScale(window_scale_);
    ImGui::PopFont();
}

void label(const StyledText& text) {
    FontScope font(text.family, text.size);
    ImGui::PushStyleColor(ImGuiCol_Text, text.colour.packed());
    // Wrapped at the right edge of the available width, except in a row.
    const bool wrap = kit_data(ImGui::GetCurrentContext()).rows_open == 0;
    if (wrap) ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.text.data(), text.text.data() + text.text.size());
    if (wrap) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

ImVec2 text_size(const StyledText& text) {
    FontScope font(text.family, text.size);
    return ImGui::CalcTextSize(text.text.data(), text.text.data() + text.text.size());
}

}  // namespace vokra_ui

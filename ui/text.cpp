#include "ui/text.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "base/uppercase_table.hpp"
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

std::string upper_case(std::string_view text) {
    using vokra_daxel_base::UpperCase;
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t n = utf8::decode(text, at, cp);
        if (n == 0) {
            out += text[at++];
            continue;
        }
        at += n;
        const UpperCase* begin = vokra_daxel_base::upper_case_table;
        const UpperCase* end = begin + vokra_daxel_base::upper_case_count;
        const UpperCase* it = std::lower_bound(
            begin, end, cp,
            [](const UpperCase& u, std::uint32_t value) { return u.code_point < value; });
        if (it == end || it->code_point != cp) {
            utf8::append(out, cp);
            continue;
        }
        for (const std::uint32_t mapped : it->mapped)
            if (mapped != 0) utf8::append(out, mapped);
    }
    return out;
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

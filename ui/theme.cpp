/*
 * Builds a dark and a light style from the kit's palettes and keeps them in the context's kit
 * data, one slot per Theme. apply writes both styles, then registers a hook that runs before each
 * new frame and copies the effective theme's Dear ImGui style into the context. A change of
 * preference, system theme or fallback, or an edit made through style, therefore shows from the
 * next pass. effective resolves the theme from the preference, then the system's theme, then the
 * fallback; visuals returns that theme's colours for the kit's own widgets.
 */
#include "ui/theme.hpp"

#include <imgui_internal.h>

#include "ui/kit_data.hpp"

namespace vokra_ui::theme {

namespace {

// The packed colour is unpacked into the four floats that Dear ImGui's style slots hold.
ImVec4 vec(Rgba colour) { return ImGui::ColorConvertU32ToFloat4(colour.packed()); }

// Dear ImGui has one colour slot per element where the kit's visuals have one per widget state;
// each slot takes the colour of the state it stands for. Slots that draw no part of the kit's
// visuals (shadows, dimming behind modal windows) keep Dear ImGui's own.
void write_colours(ImGuiStyle& style, const Visuals& v) {
    const WidgetVisuals& still = v.widget(WidgetState::NonInteractive);
    const WidgetVisuals& rest = v.widget(WidgetState::Inactive);
    const WidgetVisuals& hovered = v.widget(WidgetState::Hovered);
    const WidgetVisuals& pressed = v.widget(WidgetState::Active);
    ImVec4* c = style.Colors;
    // The palette's text colour wins when set; otherwise the foreground of a widget at rest is
    // used.
    c[ImGuiCol_Text] = vec(v.text_override.value_or(rest.foreground));
    c[ImGuiCol_TextDisabled] = vec(still.foreground);
    c[ImGuiCol_WindowBg] = vec(v.window_fill);
    c[ImGuiCol_PopupBg] = vec(v.window_fill);
    c[ImGuiCol_MenuBarBg] = vec(v.panel_fill);
    c[ImGuiCol_Border] = vec(v.window_stroke);
    c[ImGuiCol_FrameBg] = vec(rest.fill);
    c[ImGuiCol_FrameBgHovered] = vec(hovered.fill);
    c[ImGuiCol_FrameBgActive] = vec(pressed.fill);
    c[ImGuiCol_TitleBg] = vec(v.window_fill);
    c[ImGuiCol_TitleBgActive] = vec(v.window_fill);
    c[ImGuiCol_TitleBgCollapsed] = vec(v.window_fill);
    c[ImGuiCol_ScrollbarBg] = vec(v.extreme_background);
    c[ImGuiCol_ScrollbarGrab] = vec(rest.border);
    c[ImGuiCol_ScrollbarGrabHovered] = vec(hovered.border);
    c[ImGuiCol_ScrollbarGrabActive] = vec(pressed.border);
    c[ImGuiCol_CheckMark] = vec(rest.foreground);
    c[ImGuiCol_SliderGrab] = vec(rest.foreground);
    c[ImGuiCol_SliderGrabActive] = vec(pressed.border);
    c[ImGuiCol_Button] = vec(rest.fill);
    c[ImGuiCol_ButtonHovered] = vec(hovered.fill);
    c[ImGuiCol_ButtonActive] = vec(pressed.fill);
    c[ImGuiCol_Header] = vec(v.selection_fill);
    c[ImGuiCol_HeaderHovered] = vec(hovered.weak_fill);
    c[ImGuiCol_HeaderActive] = vec(pressed.weak_fill);
    c[ImGuiCol_Separator] = vec(still.border);
    c[ImGuiCol_SeparatorHovered] = vec(hovered.border);
    c[ImGuiCol_SeparatorActive] = vec(pressed.border);
    c[ImGuiCol_ResizeGrip] = vec(rest.border);
    c[ImGuiCol_ResizeGripHovered] = vec(hovered.border);
    c[ImGuiCol_ResizeGripActive] = vec(pressed.border);
    c[ImGuiCol_Tab] = vec(rest.weak_fill);
    c[ImGuiCol_TabHovered] = vec(hovered.weak_fill);
    c[ImGuiCol_TabActive] = vec(v.selection_fill);
    c[ImGuiCol_TabUnfocused] = vec(rest.weak_fill);
    c[ImGuiCol_TabUnfocusedActive] = vec(v.selection_fill);
    c[ImGuiCol_PlotLines] = vec(still.foreground);
    c[ImGuiCol_PlotLinesHovered] = vec(v.selection_stroke);
    c[ImGuiCol_PlotHistogram] = vec(v.selection_fill);
    c[ImGuiCol_PlotHistogramHovered] = vec(v.selection_stroke);
    c[ImGuiCol_TableHeaderBg] = vec(rest.fill);
    c[ImGuiCol_TableBorderStrong] = vec(still.border);
    c[ImGuiCol_TableBorderLight] = vec(still.border);
    c[ImGuiCol_TableRowBgAlt] = vec(v.faint_background);
    c[ImGuiCol_TextSelectedBg] = vec(v.selection_fill);
    c[ImGuiCol_DragDropTarget] = vec(v.selection_stroke);
    c[ImGuiCol_NavHighlight] = vec(v.selection_stroke);
}

ThemeStyle make_style(Theme theme) {
    ThemeStyle style;
    // Starting from Dear ImGui's defaults for the same theme keeps the slots that write_colours
    // leaves alone at that theme's default values.
    if (theme == Theme::Dark)
        ImGui::StyleColorsDark(&style.imgui);
    else
        ImGui::StyleColorsLight(&style.imgui);
    style.visuals = visuals_of(palette_of(theme));
    write_colours(style.imgui, style.visuals);
    // Every stroke is 1 point wide, the borders of widgets at rest included.
    style.imgui.WindowBorderSize = 1.0f;
    style.imgui.ChildBorderSize = 1.0f;
    style.imgui.PopupBorderSize = 1.0f;
    style.imgui.FrameBorderSize = 1.0f;
    style.imgui.TabBorderSize = 1.0f;
    return style;
}

// Copies the effective theme's style into the context at the start of every pass.
void copy_style(ImGuiContext* context, ImGuiContextHook*) {
    KitData& kit = kit_data(context);
    // Before apply has written the styles, the context keeps its own style untouched.
    if (kit.styles_written)
        context->Style = kit.styles[static_cast<std::size_t>(effective(context))].imgui;
}

}  // namespace

Visuals visuals_of(const Palette& p) {
    Visuals v;
    v.text_override = p.text;
    v.window_fill = p.surface;
    v.panel_fill = p.surface;
    v.window_stroke = p.border;
    v.extreme_background = p.background;
    v.faint_background = p.surface_raised;
    v.hyperlink = p.accent;
    v.selection_fill = p.accent_soft;
    v.selection_stroke = p.accent;
    // Returns a reference into v.widgets by the state's position, so each assignment below writes
    // that state's fill, weak fill, border and foreground, in that order.
    auto state = [&v](WidgetState s) -> WidgetVisuals& {
        return v.widgets[static_cast<std::size_t>(s)];
    };
    state(WidgetState::NonInteractive) = {p.surface, p.surface, p.border, p.text_weak};
    state(WidgetState::Inactive) = {p.surface_raised, p.surface_raised, p.border, p.text};
    state(WidgetState::Hovered) = {p.surface_hover, p.surface_hover, p.border_hover, p.text};
    // A pressed widget differs from a hovered one only in its accent border.
    state(WidgetState::Active) = {p.surface_hover, p.surface_hover, p.accent, p.text};
    state(WidgetState::Open) = {p.surface_hover, p.surface_hover, p.border_hover, p.text};
    return v;
}

void apply(ImGuiContext* context) {
    KitData& kit = kit_data(context);
    for (Theme theme : {Theme::Dark, Theme::Light}) {
        ThemeStyle& stored = kit.styles[static_cast<std::size_t>(theme)];
        // make_style leaves the text-style table at its defaults, so the table the typography
        // wrote is saved and put back; this keeps that table whether the typography's apply runs
        // before or after this one.
        const TextStyles text_styles = stored.text_styles;  // the typography's, when written
        stored = make_style(theme);
        stored.text_styles = text_styles;
    }
    kit.styles_written = true;
    // Copied at once as well, so the style is in place before the hook first runs.
    context->Style = kit.styles[static_cast<std::size_t>(effective(context))].imgui;
    // The flag keeps a second call from adding a second hook; later calls only rewrite the stored
    // styles, which the existing hook goes on copying.
    if (!kit.style_hook_added) {
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_NewFramePre;
        hook.Owner = ImHashStr("vokra-ui-theme");
        hook.Callback = copy_style;
        ImGui::AddContextHook(context, &hook);
        kit.style_hook_added = true;
    }
}

ThemePreference preference(ImGuiContext* context) { return kit_data(context).preference; }

void set_preference(ImGuiContext* context, ThemePreference preference) {
    kit_data(context).preference = preference;
}

void set_system_theme(ImGuiContext* context, std::optional<Theme> theme) {
    kit_data(context).system_theme = theme;
}

void set_fallback(ImGuiContext* context, Theme theme) { kit_data(context).fallback = theme; }

Theme effective(ImGuiContext* context) {
    const KitData& kit = kit_data(context);
    switch (kit.preference) {
        case ThemePreference::Dark: return Theme::Dark;
        case ThemePreference::Light: return Theme::Light;
        case ThemePreference::System: break;
    }
    // With System, an unreported system theme falls through to the fallback: no system theme and a
    // Light fallback gives Light.
    return kit.system_theme.value_or(kit.fallback);
}

ThemeStyle& style(ImGuiContext* context, Theme theme) {
    // The Theme's value indexes the two stored styles; a reference is returned so callers can edit
    // a theme's style in place.
    return kit_data(context).styles[static_cast<std::size_t>(theme)];
}

// Reads the kit data again on each call, so the result follows the preference in force at the time
// of the call.
const Visuals& visuals(ImGuiContext* context) { return style(context, effective(context)).visuals; }

}  // namespace vokra_ui::theme

#pragma once
// The kit's theme: the Palette written into a dark and a light Dear ImGui style kept side by
// side, with the colours Dear ImGui has no slot for (per-state borders and foregrounds, links,
// selection outline) kept beside them for the kit's own widgets. The style of the effective
// theme is copied into the context at the start of every pass.

#include <array>
#include <optional>

#include <imgui.h>

#include "ui/palette.hpp"
#include "ui/text_style.hpp"

namespace vokra_ui {

// Which theme the window asks for; System follows the system's theme as the window shell
// reports it, else the fallback theme.
enum class ThemePreference : unsigned char { Dark, Light, System };

// The interaction states of a widget.
enum class WidgetState : unsigned char { NonInteractive, Inactive, Hovered, Active, Open };

// How a widget is drawn in one state; strokes are 1 point wide.
struct WidgetVisuals {
    Rgba fill;
    Rgba weak_fill;
    Rgba border;
    Rgba foreground;
};

// The colours of one theme as the kit's widgets read them.
struct Visuals {
    std::optional<Rgba> text_override;
    Rgba window_fill;
    Rgba panel_fill;
    Rgba window_stroke;
    Rgba extreme_background;  // the ground of text fields and scroll areas
    Rgba faint_background;
    Rgba hyperlink;
    Rgba selection_fill;
    Rgba selection_stroke;
    std::array<WidgetVisuals, 5> widgets{};  // by WidgetState

    const WidgetVisuals& widget(WidgetState state) const {
        return widgets[static_cast<std::size_t>(state)];
    }
};

// One theme's complete style: Dear ImGui's own, the kit's visuals and the text-style table.
struct ThemeStyle {
    ImGuiStyle imgui;
    Visuals visuals;
    TextStyles text_styles;
};

namespace theme {

// Writes the kit's colours into the context's dark and light styles, each starting from Dear
// ImGui's own default visuals of that theme, and registers the per-pass copy of the effective
// style. Leaves the theme preference as it is. Call once before the first frame.
void apply(ImGuiContext* context);

// The theme preference (System until set).
ThemePreference preference(ImGuiContext* context);
void set_preference(ImGuiContext* context, ThemePreference preference);

// The system's theme as the window shell last reported it; none when it reports none.
void set_system_theme(ImGuiContext* context, std::optional<Theme> theme);
// The theme used when following the system and the system reported none (dark until set).
void set_fallback(ImGuiContext* context, Theme theme);

// The theme in effect for the preference, the system's theme and the fallback.
Theme effective(ImGuiContext* context);

// The stored style of a theme; changes take effect from the next pass.
ThemeStyle& style(ImGuiContext* context, Theme theme);

// The visuals of the effective theme.
const Visuals& visuals(ImGuiContext* context);

// The visuals of one theme made from its Palette.
Visuals visuals_of(const Palette& palette);

}  // namespace theme
}  // namespace vokra_ui

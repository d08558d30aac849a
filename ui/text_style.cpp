/*
 * Maps each font family and each named text style to a fixed name; the names of the kit's own
 * styles carry a vokra- prefix.
 */
#include "ui/text_style.hpp"

namespace vokra_ui {

std::string_view family_name(Family family) {
    switch (family) {
        case Family::Proportional: return "proportional";
        case Family::Monospace: return "monospace";
        case Family::Inter400: return "inter-400";
        case Family::Inter500: return "inter-500";
        case Family::Inter600: return "inter-600";
    }
    // Reached only for a value outside the enumerators, which gives an empty view.
    return {};
}

std::string_view text_style_name(TextStyle style) {
    switch (style) {
        case TextStyle::Small: return "small";
        case TextStyle::Body: return "body";
        case TextStyle::Monospace: return "monospace";
        case TextStyle::Button: return "button";
        case TextStyle::Heading: return "heading";
        case TextStyle::Value: return "vokra-value";
        case TextStyle::Label: return "vokra-label";
        case TextStyle::Caption: return "vokra-caption";
    }
    return {};
}

}  // namespace vokra_ui

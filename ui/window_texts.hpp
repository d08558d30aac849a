#pragma once
// Every fixed text the window shows, in one list: the font atlas must hold each of their
// characters (upper-cased too, for the capital labels), which a test checks.

#include <span>
#include <string_view>

namespace vokra_ui {

// The window's own texts, placeholders ("{}") left in.
std::span<const std::string_view> window_texts();

}  // namespace vokra_ui

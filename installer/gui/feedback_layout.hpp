#pragma once
// The feedback window's drawing: a floating window with the user's threads on the left and, on
// the right, the form for a new message or one thread with its messages and a reply field. It
// changes the feedback window's state only through its fields and operations
// (feedback_window.hpp).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "installer/gui/feedback_window.hpp"
#include "ui/palette.hpp"

namespace vokra_daxel::gui {

// Draws the window while it is open, at the size and place the user gave it (at first 720 x 470,
// centred), always inside the main window above its status bar; its close button closes it.
void show_feedback_window(FeedbackWindow& window, ImGuiContext* context,
                          const vokra_ui::Palette& palette, const FeedbackInputs& inputs);

// The box the window shows in, inside `area`: the user's size, smaller only where the area is;
// at the user's place, or centred over the main window until there is one, moved just enough to
// lie inside the area. Whole points.
WindowBox fit_window(const WindowPlace& place, const WindowBox& area, const WindowBox& main);

// How many characters of a thread's first line its entry shows before "…".
inline constexpr std::size_t thread_line_length = 40;

// A thread's entry in the list: its subject, a line break, and the first line of its first
// message (trimmed, without a carriage return) cut to 40 characters with "…" after a longer one.
std::string thread_label(const std::vector<std::pair<std::string, std::string>>& products,
                         const TesterThread& thread);

// The About box's entries as (value, shown text): "In general", "Vokra Daxel", then "Vokra
// {name}" for each product in the products' order.
std::vector<std::pair<std::string, std::string>> about_options(
    const std::vector<std::pair<std::string, std::string>>& products);

// The lines of "Sent with it", each "{label}: {value}"; a row whose value is empty is left out,
// except "Installed", which says "nothing yet".
std::vector<std::string> context_rows(const Context& context);

}  // namespace vokra_daxel::gui

#pragma once
// Values kept between frames under ids made from texts: per context (for the life of the
// context) and per window (Dear ImGui's window storage, the window's id stack applied).

#include <string_view>

#include <imgui.h>

namespace vokra_ui {

// The id of a text in the per-context store.
ImGuiID store_id(std::string_view text);

// The context's store.
ImGuiStorage& context_store(ImGuiContext* context);

// The current window's values; an absent value reads as the given default.
float window_float(std::string_view key, float absent = 0);
void set_window_float(std::string_view key, float value);
int window_int(std::string_view key, int absent = 0);
void set_window_int(std::string_view key, int value);
bool window_bool(std::string_view key, bool absent = false);
void set_window_bool(std::string_view key, bool value);

}  // namespace vokra_ui

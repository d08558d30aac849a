/*
 * Backs the value stores with Dear ImGui's ImGuiStorage: per-context values live in the context's
 * kit data, per-window values in the current window's state storage.
 */
#include "ui/store.hpp"

#include <imgui_internal.h>

#include "ui/kit_data.hpp"

namespace vokra_ui {

namespace {

ImGuiID window_id(std::string_view key) {
    // Passing the end pointer means the key need not be null-terminated; the id stack seeds the
    // hash, so the same key under another window or pushed id names another value.
    return ImGui::GetID(key.data(), key.data() + key.size());
}

}  // namespace

// Hashed with seed 0, so the id does not depend on the current window or id stack.
ImGuiID store_id(std::string_view text) { return ImHashStr(text.data(), text.size()); }

ImGuiStorage& context_store(ImGuiContext* context) { return kit_data(context).values; }

float window_float(std::string_view key, float absent) {
    return ImGui::GetStateStorage()->GetFloat(window_id(key), absent);
}
void set_window_float(std::string_view key, float value) {
    ImGui::GetStateStorage()->SetFloat(window_id(key), value);
}
int window_int(std::string_view key, int absent) {
    return ImGui::GetStateStorage()->GetInt(window_id(key), absent);
}
void set_window_int(std::string_view key, int value) {
    ImGui::GetStateStorage()->SetInt(window_id(key), value);
}
bool window_bool(std::string_view key, bool absent) {
    return ImGui::GetStateStorage()->GetBool(window_id(key), absent);
}
void set_window_bool(std::string_view key, bool value) {
    ImGui::GetStateStorage()->SetBool(window_id(key), value);
}

}  // namespace vokra_ui

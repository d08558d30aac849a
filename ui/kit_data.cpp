/*
 * Finds or creates a context's KitData, stored as the UserData of a shutdown hook that deletes it
 * when the context is destroyed. The lookup scans the context's hooks for that callback, so the
 * hook itself marks where the data is. New data gets both theme styles filled from their palettes
 * before it is attached.
 */
#include "ui/kit_data.hpp"

#include <imgui_internal.h>

namespace vokra_ui {

namespace {

void free_kit_data(ImGuiContext*, ImGuiContextHook* hook) {
    delete static_cast<KitData*>(hook->UserData);
    // Cleared so the lookup, which requires non-null UserData, cannot return freed data.
    hook->UserData = nullptr;
}

}  // namespace

KitData& kit_data(ImGuiContext* context) {
    IM_ASSERT(context != nullptr);
    for (ImGuiContextHook& hook : context->Hooks)
        if (hook.Type == ImGuiContextHookType_Shutdown && hook.Callback == free_kit_data &&
            hook.UserData)
            return *static_cast<KitData*>(hook.UserData);
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Owner = ImHashStr("vokra-ui");
    hook.Callback = free_kit_data;
    auto* kit = new KitData;
    for (Theme theme : {Theme::Dark, Theme::Light})
        kit->styles[static_cast<std::size_t>(theme)].visuals = theme::visuals_of(palette_of(theme));
    hook.UserData = kit;
    ImGui::AddContextHook(context, &hook);
    return *static_cast<KitData*>(hook.UserData);
}

ImGuiContext* current_context() { return ImGui::GetCurrentContext(); }

}  // namespace vokra_ui

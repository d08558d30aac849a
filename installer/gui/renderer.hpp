#pragma once
// The window's renderer: a Vulkan instance, the device that draws to the window, its swapchain
// (made with ImGui's Vulkan helpers) and ImGui's Vulkan back end. Main thread only.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#define GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_vulkan.h>

namespace vokra_daxel::gui {

class Renderer {
public:
    // Makes everything up to the swapchain for the window; a readable reason when there is no
    // Vulkan driver, no device that can draw to the window, or a step fails.
    static std::expected<std::unique_ptr<Renderer>, std::string> create(GLFWwindow* window);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Starts ImGui's Vulkan back end in the current ImGui context.
    std::expected<void, std::string> start_imgui();
    // Uploads the font atlas (built now if it was not) and waits until the upload is done.
    std::expected<void, std::string> upload_fonts();
    // Stops ImGui's Vulkan back end; call before the ImGui context goes.
    void stop_imgui();

    // The swapchain no longer fits the window (resized, or reported out of date).
    void mark_out_of_date() { out_of_date_ = true; }
    // Rebuilds an out-of-date swapchain for the window's present size. False while the window
    // has no area (minimised): nothing can be drawn then.
    std::expected<bool, std::string> make_ready();
    // Draws the frame and presents it, clearing to the premultiplied colour first. False when
    // the swapchain turned out of date on the way, so the frame must be drawn again.
    std::expected<bool, std::string> draw(ImDrawData* data, const std::array<float, 4>& clear);

private:
    explicit Renderer(GLFWwindow* window) : window_(window) {}

    GLFWwindow* window_;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_device_ = VK_NULL_HANDLE;
    std::uint32_t queue_family_ = 0;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    VkDescriptorPool descriptor_pool_ = VK_NULL_HANDLE;
    ImGui_ImplVulkanH_Window swapchain_{};
    bool swapchain_made_ = false;
    bool imgui_started_ = false;
    bool out_of_date_ = false;
};

}  // namespace vokra_daxel::gui

/*
 * Sets up Vulkan for a GLFW window and draws ImGui's frames into it. create makes the instance and
 * surface, picks a physical device and queue family, then makes the device, descriptor pool and
 * swapchain, returning a message on any failure. start_imgui and upload_fonts then start ImGui's
 * Vulkan back end and its font texture. draw acquires, records, submits and presents each frame,
 * marking the swapchain out of date when the surface no longer fits, and make_ready rebuilds it
 * before the next draw. Failures the back end reports through its callback land in one atomic,
 * which is checked after the calls that can set it.
 */
#include "installer/gui/renderer.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vokra_daxel::gui {

namespace {

// Used when the swapchain is made and rebuilt and when the back end starts; create fails if the
// swapchain has fewer images than this.
constexpr std::uint32_t min_image_count = 2;

// The first failure ImGui's Vulkan back end reported, or VK_SUCCESS.
std::atomic<int> backend_failure{VK_SUCCESS};

// Success and positive status codes are ignored. The compare-exchange only replaces VK_SUCCESS, so
// the first failure is kept and later ones don't overwrite it.
void note_backend_result(VkResult result) {
    if (result >= 0) return;
    int none = VK_SUCCESS;
    backend_failure.compare_exchange_strong(none, result);
}

// The name of a Vulkan result as its headers spell it.
std::string result_name(VkResult result) {
    switch (result) {
        case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
        case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
        case VK_ERROR_MEMORY_MAP_FAILED: return "VK_ERROR_MEMORY_MAP_FAILED";
        case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
        case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
        case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
        case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
        case VK_ERROR_TOO_MANY_OBJECTS: return "VK_ERROR_TOO_MANY_OBJECTS";
        case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
        case VK_ERROR_SURFACE_LOST_KHR: return "VK_ERROR_SURFACE_LOST_KHR";
        case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
        case VK_ERROR_OUT_OF_DATE_KHR: return "VK_ERROR_OUT_OF_DATE_KHR";
        // Any result not listed is named by its number, for example "VkResult -13".
        default: return "VkResult " + std::to_string(static_cast<int>(result));
    }
}

// Builds "what (NAME)", for example "the fonts can't be uploaded (VK_ERROR_DEVICE_LOST)".
std::unexpected<std::string> failed(const std::string& what, VkResult result) {
    return std::unexpected(what + " (" + result_name(result) + ")");
}

// How much a kind of device is preferred: a graphics card over a built-in one over the rest.
int preference(VkPhysicalDeviceType type) {
    // Any other type scores 0, which still beats the starting best of −1 in create.
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 3;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 2;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 1;
        default: return 0;
    }
}

bool has_swapchain_extension(VkPhysicalDevice device) {
    std::uint32_t count = 0;
    // The first call only counts; the second fills the list. Only negative results fail the second
    // call, so a positive status such as VK_INCOMPLETE still lets the entries returned be
    // searched.
    if (vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr) != VK_SUCCESS) {
        return false;
    }
    std::vector<VkExtensionProperties> extensions(count);
    if (vkEnumerateDeviceExtensionProperties(device, nullptr, &count, extensions.data()) < 0) {
        return false;
    }
    for (const VkExtensionProperties& extension : extensions) {
        if (std::strcmp(extension.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0) return true;
    }
    return false;
}

// A queue family of the device that draws and presents to the surface.
std::optional<std::uint32_t> drawing_family(VkPhysicalDevice device, VkSurfaceKHR surface) {
    std::uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, families.data());
    // Returns the first family that both draws and presents, so one queue does both jobs.
    for (std::uint32_t i = 0; i < count; ++i) {
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0) continue;
        VkBool32 presents = VK_FALSE;
        if (vkGetPhysicalDeviceSurfaceSupportKHR(device, i, surface, &presents) == VK_SUCCESS &&
            presents == VK_TRUE) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::unique_ptr<Renderer>, std::string> Renderer::create(GLFWwindow* window) {
    const std::string no_driver = "no Vulkan driver is installed";
    // When GLFW finds no Vulkan loader, the same message is given as for a missing driver.
    if (glfwVulkanSupported() != GLFW_TRUE) return std::unexpected(no_driver);
    std::uint32_t extension_count = 0;
    const char** extensions = glfwGetRequiredInstanceExtensions(&extension_count);
    // A null list means GLFW can't make Vulkan surfaces on this system.
    if (extensions == nullptr) return std::unexpected(no_driver);

    // Owned from the start, so every early return below frees whatever was already made through
    // the destructor.
    std::unique_ptr<Renderer> renderer(new Renderer(window));
    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Vokra Daxel";
    application.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo instance_info{};
    instance_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instance_info.pApplicationInfo = &application;
    instance_info.enabledExtensionCount = extension_count;
    instance_info.ppEnabledExtensionNames = extensions;
    VkResult result = vkCreateInstance(&instance_info, nullptr, &renderer->instance_);
    // An incompatible driver is reported to the user the same way as no driver at all.
    if (result == VK_ERROR_INCOMPATIBLE_DRIVER) return std::unexpected(no_driver);
    if (result != VK_SUCCESS) return failed("the Vulkan instance can't be made", result);

    result = glfwCreateWindowSurface(renderer->instance_, window, nullptr, &renderer->surface_);
    if (result != VK_SUCCESS) return failed("the window's Vulkan surface can't be made", result);

    std::uint32_t device_count = 0;
    result = vkEnumeratePhysicalDevices(renderer->instance_, &device_count, nullptr);
    if (result != VK_SUCCESS) return failed("the Vulkan devices can't be listed", result);
    if (device_count == 0) return std::unexpected("no Vulkan device was found");
    std::vector<VkPhysicalDevice> devices(device_count);
    result = vkEnumeratePhysicalDevices(renderer->instance_, &device_count, devices.data());
    // Negative results fail; VK_INCOMPLETE, which is positive, keeps the devices already written.
    if (result < 0) return failed("the Vulkan devices can't be listed", result);
    int best = -1;
    // Devices without the swapchain extension or a drawing family are skipped. A strictly higher
    // preference replaces the choice and a tie keeps the earlier device, so an integrated GPU
    // listed before a discrete one loses to it.
    for (VkPhysicalDevice device : devices) {
        if (!has_swapchain_extension(device)) continue;
        const auto family = drawing_family(device, renderer->surface_);
        if (!family) continue;
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(device, &properties);
        if (preference(properties.deviceType) <= best) continue;
        best = preference(properties.deviceType);
        renderer->physical_device_ = device;
        renderer->queue_family_ = *family;
    }
    // best stays −1 only when no device qualified.
    if (best < 0) return std::unexpected("no Vulkan device can draw to this window");

    const float priority = 1.0F;
    VkDeviceQueueCreateInfo queue_info{};
    queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue_info.queueFamilyIndex = renderer->queue_family_;
    queue_info.queueCount = 1;
    queue_info.pQueuePriorities = &priority;
    // Only the swapchain extension is enabled on the device.
    const char* device_extensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    VkDeviceCreateInfo device_info{};
    device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    device_info.queueCreateInfoCount = 1;
    device_info.pQueueCreateInfos = &queue_info;
    device_info.enabledExtensionCount = 1;
    device_info.ppEnabledExtensionNames = device_extensions;
    result = vkCreateDevice(renderer->physical_device_, &device_info, nullptr, &renderer->device_);
    if (result != VK_SUCCESS) return failed("the Vulkan device can't be made", result);
    vkGetDeviceQueue(renderer->device_, renderer->queue_family_, 0, &renderer->queue_);

    // The back end binds one texture, the font atlas; a few sets leave room to spare.
    VkDescriptorPoolSize pool_size{};
    pool_size.type = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    pool_size.descriptorCount = 16;
    VkDescriptorPoolCreateInfo pool_info{};
    pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // This flag allows descriptor sets to be freed one by one instead of only by resetting the
    // pool.
    pool_info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    pool_info.maxSets = 16;
    pool_info.poolSizeCount = 1;
    pool_info.pPoolSizes = &pool_size;
    result =
        vkCreateDescriptorPool(renderer->device_, &pool_info, nullptr, &renderer->descriptor_pool_);
    if (result != VK_SUCCESS) return failed("the Vulkan descriptor pool can't be made", result);

    // Plain (UNORM) formats first: the toolkit's colours are sRGB values already.
    const VkFormat formats[] = {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,
                                VK_FORMAT_B8G8R8_UNORM, VK_FORMAT_R8G8B8_UNORM};
    ImGui_ImplVulkanH_Window& swapchain = renderer->swapchain_;
    swapchain.Surface = renderer->surface_;
    // The 4 is the number of formats above; the surface must offer one of them in the sRGB
    // nonlinear colour space.
    swapchain.SurfaceFormat =
        ImGui_ImplVulkanH_SelectSurfaceFormat(renderer->physical_device_, renderer->surface_,
                                              formats, 4, VK_COLORSPACE_SRGB_NONLINEAR_KHR);
    // FIFO is the only mode asked for; Vulkan requires every surface to support it.
    const VkPresentModeKHR modes[] = {VK_PRESENT_MODE_FIFO_KHR};
    swapchain.PresentMode = ImGui_ImplVulkanH_SelectPresentMode(renderer->physical_device_,
                                                                renderer->surface_, modes, 1);
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    // Set before the helper runs, so that even a half-made swapchain is torn down through
    // DestroyWindow, which also takes the surface.
    renderer->swapchain_made_ = true;
    ImGui_ImplVulkanH_CreateOrResizeWindow(renderer->instance_, renderer->physical_device_,
                                           renderer->device_, &swapchain, renderer->queue_family_,
                                           nullptr, width, height, min_image_count);
    // The helper returns no result, so its outputs are checked instead.
    if (swapchain.Swapchain == VK_NULL_HANDLE || swapchain.RenderPass == VK_NULL_HANDLE ||
        swapchain.ImageCount < min_image_count) {
        return std::unexpected("the window's Vulkan swapchain can't be made");
    }
    return renderer;
}

Renderer::~Renderer() {
    // Waits until the device is idle so nothing still in use is destroyed; teardown then runs
    // swapchain, pool, device, instance.
    if (device_ != VK_NULL_HANDLE) vkDeviceWaitIdle(device_);
    if (swapchain_made_) {
        // Also destroys the surface.
        ImGui_ImplVulkanH_DestroyWindow(instance_, device_, &swapchain_, nullptr);
    } else if (surface_ != VK_NULL_HANDLE) {
        vkDestroySurfaceKHR(instance_, surface_, nullptr);
    }
    if (descriptor_pool_ != VK_NULL_HANDLE)
        vkDestroyDescriptorPool(device_, descriptor_pool_, nullptr);
    if (device_ != VK_NULL_HANDLE) vkDestroyDevice(device_, nullptr);
    if (instance_ != VK_NULL_HANDLE) vkDestroyInstance(instance_, nullptr);
}

std::expected<void, std::string> Renderer::start_imgui() {
    // Cleared so a failure from earlier use doesn't fail this start.
    backend_failure = VK_SUCCESS;
    ImGui_ImplVulkan_InitInfo info{};
    info.Instance = instance_;
    info.PhysicalDevice = physical_device_;
    info.Device = device_;
    info.QueueFamily = queue_family_;
    info.Queue = queue_;
    info.DescriptorPool = descriptor_pool_;
    info.MinImageCount = min_image_count;
    info.ImageCount = swapchain_.ImageCount;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    // The back end reports each VkResult here, which is how later calls learn of its failures.
    info.CheckVkResultFn = note_backend_result;
    if (!ImGui_ImplVulkan_Init(&info, swapchain_.RenderPass)) {
        return std::unexpected("ImGui's Vulkan back end can't start");
    }
    imgui_started_ = true;
    return {};
}

std::expected<void, std::string> Renderer::upload_fonts() {
    // Borrows the current frame's command pool and buffer for a one-time upload, before any frame
    // has been drawn.
    const ImGui_ImplVulkanH_Frame& frame = swapchain_.Frames[swapchain_.FrameIndex];
    VkResult result = vkResetCommandPool(device_, frame.CommandPool, 0);
    if (result != VK_SUCCESS) return failed("the fonts can't be uploaded", result);
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    result = vkBeginCommandBuffer(frame.CommandBuffer, &begin);
    if (result != VK_SUCCESS) return failed("the fonts can't be uploaded", result);
    // The buffer is ended before the result is looked at, so it is never left recording.
    const bool recorded = ImGui_ImplVulkan_CreateFontsTexture(frame.CommandBuffer);
    result = vkEndCommandBuffer(frame.CommandBuffer);
    if (result != VK_SUCCESS) return failed("the fonts can't be uploaded", result);
    if (!recorded) return std::unexpected("the fonts can't be uploaded");
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &frame.CommandBuffer;
    result = vkQueueSubmit(queue_, 1, &submit, VK_NULL_HANDLE);
    if (result != VK_SUCCESS) return failed("the fonts can't be uploaded", result);
    // Waits for the copy to finish before the back end frees its upload objects; they are freed
    // even when the wait fails.
    result = vkDeviceWaitIdle(device_);
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    if (result != VK_SUCCESS) return failed("the fonts can't be uploaded", result);
    // Catches a failure the back end reported while recording the upload.
    if (backend_failure != VK_SUCCESS) {
        return failed("the fonts can't be uploaded", static_cast<VkResult>(backend_failure.load()));
    }
    return {};
}

void Renderer::stop_imgui() {
    // Does nothing unless start_imgui succeeded, so a second call is harmless.
    if (!imgui_started_) return;
    vkDeviceWaitIdle(device_);
    ImGui_ImplVulkan_Shutdown();
    imgui_started_ = false;
}

std::expected<bool, std::string> Renderer::make_ready() {
    // Returns true at once unless a draw marked the swapchain out of date.
    if (!out_of_date_) return true;
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    // A zero-sized framebuffer (for example, a minimized window) returns false and keeps the flag
    // set, so the rebuild is tried again later.
    if (width <= 0 || height <= 0) return false;
    ImGui_ImplVulkan_SetMinImageCount(min_image_count);
    ImGui_ImplVulkanH_CreateOrResizeWindow(instance_, physical_device_, device_, &swapchain_,
                                           queue_family_, nullptr, width, height, min_image_count);
    // The new swapchain's frames and semaphores are used from index 0.
    swapchain_.FrameIndex = 0;
    swapchain_.SemaphoreIndex = 0;
    if (backend_failure != VK_SUCCESS) {
        return failed("the window's Vulkan swapchain can't be made again",
                      static_cast<VkResult>(backend_failure.load()));
    }
    if (swapchain_.Swapchain == VK_NULL_HANDLE) {
        return std::unexpected("the window's Vulkan swapchain can't be made again");
    }
    out_of_date_ = false;
    return true;
}

std::expected<bool, std::string> Renderer::draw(ImDrawData* data,
                                                const std::array<float, 4>& clear) {
    const std::string what = "the window can't draw";
    ImGui_ImplVulkanH_FrameSemaphores& semaphores =
        swapchain_.FrameSemaphores[swapchain_.SemaphoreIndex];
    // Waits without a time limit for an image; its index goes into FrameIndex, which picks the
    // frame resources below.
    VkResult result = vkAcquireNextImageKHR(device_, swapchain_.Swapchain, UINT64_MAX,
                                            semaphores.ImageAcquiredSemaphore, VK_NULL_HANDLE,
                                            &swapchain_.FrameIndex);
    // Nothing is drawn; make_ready must rebuild the swapchain first.
    if (result == VK_ERROR_OUT_OF_DATE_KHR) {
        out_of_date_ = true;
        return false;
    }
    if (result == VK_SUBOPTIMAL_KHR) {
        out_of_date_ = true;  // the image is ours all the same: draw it, then rebuild
    } else if (result != VK_SUCCESS) {
        return failed(what, result);
    }

    ImGui_ImplVulkanH_Frame& frame = swapchain_.Frames[swapchain_.FrameIndex];
    // Waits for this image's previous submission to finish before its command buffer and fence are
    // reused.
    result = vkWaitForFences(device_, 1, &frame.Fence, VK_TRUE, UINT64_MAX);
    if (result != VK_SUCCESS) return failed(what, result);
    result = vkResetFences(device_, 1, &frame.Fence);
    if (result != VK_SUCCESS) return failed(what, result);
    result = vkResetCommandPool(device_, frame.CommandPool, 0);
    if (result != VK_SUCCESS) return failed(what, result);
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    result = vkBeginCommandBuffer(frame.CommandBuffer, &begin);
    if (result != VK_SUCCESS) return failed(what, result);

    // The clear colour is copied in each frame, so it can change between frames.
    for (int i = 0; i < 4; ++i) swapchain_.ClearValue.color.float32[i] = clear[i];
    VkRenderPassBeginInfo pass{};
    pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    pass.renderPass = swapchain_.RenderPass;
    pass.framebuffer = frame.Framebuffer;
    pass.renderArea.extent.width = static_cast<std::uint32_t>(swapchain_.Width);
    pass.renderArea.extent.height = static_cast<std::uint32_t>(swapchain_.Height);
    pass.clearValueCount = 1;
    pass.pClearValues = &swapchain_.ClearValue;
    vkCmdBeginRenderPass(frame.CommandBuffer, &pass, VK_SUBPASS_CONTENTS_INLINE);
    ImGui_ImplVulkan_RenderDrawData(data, frame.CommandBuffer);
    vkCmdEndRenderPass(frame.CommandBuffer);
    result = vkEndCommandBuffer(frame.CommandBuffer);
    if (result != VK_SUCCESS) return failed(what, result);

    const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    // The colour output stage waits for the acquired semaphore, so the image isn't written before
    // the presentation engine releases it.
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &semaphores.ImageAcquiredSemaphore;
    submit.pWaitDstStageMask = &wait_stage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &frame.CommandBuffer;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &semaphores.RenderCompleteSemaphore;
    // The frame's fence is signalled when this work ends; the next use of the same image waits on
    // it.
    result = vkQueueSubmit(queue_, 1, &submit, frame.Fence);
    if (result != VK_SUCCESS) return failed(what, result);
    // A failure the back end reported while recording stops the frame before it is presented.
    if (backend_failure != VK_SUCCESS)
        return failed(what, static_cast<VkResult>(backend_failure.load()));

    VkPresentInfoKHR present{};
    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &semaphores.RenderCompleteSemaphore;
    present.swapchainCount = 1;
    present.pSwapchains = &swapchain_.Swapchain;
    present.pImageIndices = &swapchain_.FrameIndex;
    result = vkQueuePresentKHR(queue_, &present);
    // The frame was already submitted, so an out-of-date or suboptimal present only marks the
    // swapchain for rebuilding.
    if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR) {
        out_of_date_ = true;
    } else if (result != VK_SUCCESS) {
        return failed(what, result);
    }
    // Semaphore sets cycle over the image count; with 3 images the index runs 0, 1, 2, 0.
    swapchain_.SemaphoreIndex = (swapchain_.SemaphoreIndex + 1) % swapchain_.ImageCount;
    // True only when the frame was presented and the swapchain still fits the surface.
    return !out_of_date_;
}

}  // namespace vokra_daxel::gui

#pragma once
// Clearing the program's home folder when everything is removed. The folder may be one the user
// named, holding the user's own files, so only the program's own entries go.

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vokra_daxel {

// What the program itself keeps in its home folder: its state and feedback files with their
// companions, and its downloads and staging folders.
inline constexpr std::array<std::string_view, 9> own_home_entries = {
    "state.json",    "state.json.partial",    "state.json.previous",    "state.json.broken",
    "feedback.json", "feedback.json.partial", "feedback.json.previous", "downloads",
    "staging"};

// Removes the program's own entries from the home folder, then the folder itself when that left
// it empty. Gives the folder when it stays (it holds other files, or can't be removed); none when
// it is gone. Never fails.
std::optional<std::filesystem::path> remove_home(const std::filesystem::path& home);

}  // namespace vokra_daxel

#pragma once
// "Open" on an installed app: the program inside the app that is named after the product, else
// the app handed to the desktop's opener. Nothing waits for what was started.

#include <filesystem>
#include <optional>
#include <string_view>

#include "installer/gui/app.hpp"
#include "installer/gui/card.hpp"
#include "installer/platform/platform.hpp"

namespace vokra_daxel::gui {

// What "Open" starts: a command, and the folder it runs in when it is the app's own program.
struct AppLaunch {
    platform::Command command;
    std::optional<std::filesystem::path> working_folder;

    friend bool operator==(const AppLaunch&, const AppLaunch&) = default;
};

// The launch of an installed app: its id without the maker's prefixes names a program inside
// the app's folder; when that is a regular file (links followed) it is started with no
// arguments in the app's folder. Otherwise, and always when the name is not one plain path
// component (empty, ".", "..", or holding "/" or NUL), so that the index can never point outside
// the app, the opener is given the app's folder.
AppLaunch app_launch(std::string_view id, const std::filesystem::path& app_path,
                     const platform::Command& opener);

// Starts the launch of an installed app's card with the App's opener; when it can't be started,
// the toast says so ("Vokra {} can't be opened: {}"). A card without an app path opens nothing.
void open_app(App& app, const Card& card);

}  // namespace vokra_daxel::gui

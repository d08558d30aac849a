/*
 * Decides what "Open" runs for an installed app and starts it. app_launch strips the maker
 * prefixes from the id and accepts the rest only as one plain path component. When that names a
 * regular file inside the app folder, it is run in that folder; otherwise the opener gets the
 * folder as its last argument. open_app runs the result and reports a failed start in the App's
 * toast.
 */
#include "installer/gui/open_app.hpp"

#include <string>
#include <system_error>

#include "index/constants.hpp"

namespace vokra_daxel::gui {

namespace fs = std::filesystem;

namespace {

// The id without every leading "{maker prefix}.".
std::string_view without_maker_prefix(std::string_view id) {
    // The loop strips repeated prefixes, so "P.P.tool" with prefix "P" becomes "tool".
    const std::string prefix = std::string(vokra_daxel_index::maker_prefix) + ".";
    while (id.starts_with(prefix)) id.remove_prefix(prefix.size());
    return id;
}

bool is_plain_component(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

AppLaunch app_launch(std::string_view id, const fs::path& app_path,
                     const platform::Command& opener) {
    const std::string_view rest = without_maker_prefix(id);
    if (is_plain_component(rest)) {
        const fs::path target = app_path / rest;
        std::error_code ec;
        // The error_code overload makes a missing or unreadable path count as not a file, so it
        // falls back to the opener instead of throwing.
        if (fs::is_regular_file(target, ec)) return {{target.native()}, app_path};
    }
    platform::Command command = opener;
    // The opener's own arguments are kept, and the app folder is appended last.
    command.push_back(app_path.native());
    return {std::move(command), std::nullopt};
}

void open_app(App& app, const Card& card) {
    if (!card.app_path) return;
    const AppLaunch launch = app_launch(card.id, *card.app_path, app.app_opener);
    const auto started = platform::start(launch.command, launch.working_folder);
    if (!started)
        app.toast =
            Toast{"Vokra " + card.name + " can't be opened: " + started.error().text(), app.now()};
}

}  // namespace vokra_daxel::gui

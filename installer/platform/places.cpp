#include "installer/platform/places.hpp"

#include <cstdlib>

#include "installer/platform/platform.hpp"

namespace vokra_daxel {

namespace {

// The folder made absolute from the current folder: "." steps and empty steps are dropped, ".."
// steps are kept (they follow links as the system does). An absolute folder stays as it is.
std::filesystem::path absolute_from(const std::filesystem::path& current,
                                    const std::filesystem::path& folder) {
    if (folder.is_absolute() || current.empty()) return folder;
    std::filesystem::path full = current;
    for (const std::filesystem::path& step : folder)
        if (!step.empty() && step != ".") full /= step;
    return full;
}

}  // namespace

Places Places::of_this_computer() {
    const Environment environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    std::error_code ec;
    // When the current folder can't be learned, an empty path is passed, which leaves relative
    // folders relative instead of failing.
    const std::filesystem::path current = std::filesystem::current_path(ec);
    return of(environment, platform::user_database_home, ec ? std::filesystem::path() : current);
}

Places Places::of(const Environment& environment,
                  const std::function<std::optional<std::filesystem::path>()>& user_database_home,
                  const std::filesystem::path& current_folder) {
    using std::filesystem::path;
    std::optional<path> user_home;
    if (const auto home = environment("HOME"); home && !home->empty()) {
        user_home = path(*home);
    } else {
        user_home = user_database_home();
    }
    // Without any home, u is ".", so plug-ins and apps land in ./Library/Audio/Plug-Ins and
    // ./Applications, while support and data fall back to ./.config and ./.local/share.
    const path u = user_home.value_or(".");
    const path support = user_home ? u / "Library/Application Support" : path(".") / ".config";
    const path data = user_home ? u / "Library/Application Support" : path(".") / ".local/share";
    const path plugins = u / "Library/Audio/Plug-Ins";

    // A set variable wins even when empty; the empty path then becomes the current folder itself
    // in absolute_from.
    const auto either = [&](const char* name, path fallback) {
        const auto value = environment(name);
        return value ? path(*value) : std::move(fallback);
    };
    Places places;
    places.home = either("VOKRA_DAXEL_HOME", support / "vokra" / "daxel");
    places.clap = either("VOKRA_DAXEL_CLAP", plugins / "CLAP/VOKRA");
    places.vst3 = either("VOKRA_DAXEL_VST3", plugins / "VST3/VOKRA");
    places.presets = either("VOKRA_DAXEL_PRESETS", data / "vokra");
    places.apps = either("VOKRA_DAXEL_APPS", u / "Applications");
    places.content = either("VOKRA_DAXEL_CONTENT", data / "vokra");
    if (const auto menu = environment("VOKRA_DAXEL_MENU")) places.menu = path(*menu);
    // This runs after the defaults are chosen, so a relative HOME such as "ada" also ends up below
    // the current folder.
    for (path* folder :
         {&places.home, &places.clap, &places.vst3, &places.presets, &places.apps, &places.content})
        *folder = absolute_from(current_folder, *folder);
    if (places.menu) places.menu = absolute_from(current_folder, *places.menu);
    return places;
}

}  // namespace vokra_daxel

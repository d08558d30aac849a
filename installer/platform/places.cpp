#include "installer/platform/places.hpp"

#include <cstdlib>

#include "installer/platform/platform.hpp"

namespace vokra_daxel {

Places Places::of_this_computer() {
    const Environment environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    return of(environment, platform::user_database_home);
}

Places Places::of(const Environment& environment,
                  const std::function<std::optional<std::filesystem::path>()>& user_database_home) {
    using std::filesystem::path;
    std::optional<path> user_home;
    if (const auto home = environment("HOME"); home && !home->empty()) {
        user_home = path(*home);
    } else {
        user_home = user_database_home();
    }
    const path u = user_home.value_or(".");
    const path support = user_home ? u / "Library/Application Support" : path(".") / ".config";
    const path data = user_home ? u / "Library/Application Support" : path(".") / ".local/share";
    const path plugins = u / "Library/Audio/Plug-Ins";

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
    return places;
}

}  // namespace vokra_daxel

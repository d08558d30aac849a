#pragma once
// Every folder the program reads or writes, from the user's home folder and seven variables.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vokra_daxel {

// Looks up one environment variable by name: its value when set (also when empty), else none.
using Environment = std::function<std::optional<std::string>(const char* name)>;

struct Places {
    std::filesystem::path home;                 // state.json, feedback.json, downloads, staging
    std::filesystem::path clap;                 // CLAP plug-ins
    std::filesystem::path vst3;                 // VST3 plug-ins
    std::filesystem::path presets;              // presets
    std::filesystem::path apps;                 // apps other than the program itself
    std::filesystem::path content;              // sound content
    std::optional<std::filesystem::path> menu;  // launcher entries, only when asked for

    // The folders of this computer, from the process's environment read anew, the user
    // database and the current folder. Never fails and touches no file.
    static Places of_this_computer();

    // The folders for the given environment; user_database_home is asked only when HOME is
    // unset or empty. Every folder given relative is made absolute once, here, by putting the
    // current folder before it (an empty one is the current folder itself), so that what is
    // recorded holds full paths; without a current folder (empty), they stay as they are.
    static Places of(
        const Environment& environment,
        const std::function<std::optional<std::filesystem::path>()>& user_database_home,
        const std::filesystem::path& current_folder);
};

}  // namespace vokra_daxel

#pragma once
// Setting the program up: the copy of its bundle in the user's Applications folder is the one
// that runs and updates itself. Each operation has a form for this computer and one for a given
// `Computer`, which tests use to run as if started from another bundle or with other tools.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "installer/core/error.hpp"
#include "installer/platform/places.hpp"
#include "installer/platform/platform.hpp"

namespace vokra_daxel::setup {

// What setting up asks of the computer it runs on.
struct Computer {
    // The user's home folder: HOME when set and not empty, else the user database; none when
    // neither gives one.
    std::optional<std::filesystem::path> user_home;
    // The running executable's path as the system reports it, or why it can't be learned.
    std::expected<std::filesystem::path, SystemError> running_executable;
    // The tool that copies a bundle (source and target are appended) and the one that clears
    // the download quarantine (the bundle is appended; empty: nothing to clear).
    platform::Command bundle_copier;
    platform::Command quarantine_clearer;

    // This computer, its environment and the running program as they are now.
    static Computer this_one();
};

// Copies the running bundle over the installed one in the user's Applications folder unless it
// runs from there already; gives the executable to run (the installed one, or the running
// executable when there is no bundle or no home folder). The copy is made beside the installed
// bundle and takes its place whole once it is on the disk (`swap_into_place`).
Result<std::filesystem::path> setup_user();
Result<std::filesystem::path> setup_user(const Computer& computer);

// `setup_user`, as the one line "Vokra Daxel is in {executable}" naming the executable to run (a
// path that is not UTF-8 shows with replacement characters); the set-up error unchanged. The
// setup command and the window both set the program up with it.
Result<std::vector<std::string>> setup_lines();
Result<std::vector<std::string>> setup_lines(const Computer& computer);

// Removes the set-aside copy left by a self-update, in a detached background thread, when the
// running program is the installed copy. Returns at once.
void after_update();
void after_update(const Computer& computer);

namespace detail {
// `after_update` up to the detaching: the started clean-up thread, which the caller joins or
// detaches; none when there is nothing to remove or no thread to be had.
std::optional<std::thread> start_after_update(const Computer& computer);
}  // namespace detail

// Removes the installed bundle when it is known. Never fails.
Result<void> remove_setup();
Result<void> remove_setup(const Computer& computer);

// The installed bundle: home/Applications/Vokra Daxel.app; none without a home folder.
std::optional<std::filesystem::path> installed_app();
std::optional<std::filesystem::path> installed_app(const Computer& computer);

// The installed executable: the installed bundle's Contents/MacOS/vokra-daxel.
std::optional<std::filesystem::path> installed_exe();
std::optional<std::filesystem::path> installed_exe(const Computer& computer);

// Makes the CLAP and the VST3 plug-in folders; one line "{folder} made writable" for each.
Result<std::vector<std::string>> setup_machine(const Places& places);

// Whether the running program is the installed copy; true when either executable is unknown.
bool is_installed_copy();
bool is_installed_copy(const Computer& computer);

// The installed bundle when the running program is that copy: the one that updates itself.
std::optional<std::filesystem::path> program_to_update();
std::optional<std::filesystem::path> program_to_update(const Computer& computer);

}  // namespace vokra_daxel::setup

namespace vokra_daxel {

// Whether two paths resolve to the same real path; false when either can't be resolved.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Tries up to 20 times, half a second apart, to remove a set-aside copy; the body of the
// after-update clean-up thread. Gives up silently.
void remove_old_copy(const std::filesystem::path& aside);

namespace detail {
// `remove_old_copy` with its number of rounds and its pause between them.
void remove_old_copy(const std::filesystem::path& aside, int rounds,
                     std::chrono::milliseconds pause);
}  // namespace detail

}  // namespace vokra_daxel

#include "installer/setup/setup.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "installer/files/placing.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;

namespace {

// Metadata with links followed can be read.
bool metadata_readable(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A name whose text after its last "." is exactly "app", that dot not being its first character.
bool is_bundle_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "app";
}

// The nearest of the executable and its parent folders whose name marks an application bundle.
std::optional<fs::path> bundle_around(const fs::path& executable) {
    for (fs::path path = executable; path.has_filename(); path = path.parent_path()) {
        if (is_bundle_name(path.filename().native())) return path;
    }
    return std::nullopt;
}

// A tool's command with paths appended as its last arguments.
template <class... Paths>
platform::Command with_paths(platform::Command command, const Paths&... paths) {
    (command.push_back(paths.native()), ...);
    return command;
}

}  // namespace

namespace setup {

Computer Computer::this_one() {
    Computer computer;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        computer.user_home = fs::path(home);
    } else {
        computer.user_home = platform::user_database_home();
    }
    computer.running_executable = platform::running_executable();
    computer.bundle_copier = platform::bundle_copier();
    computer.quarantine_clearer = platform::quarantine_clearer();
    return computer;
}

std::optional<fs::path> installed_app(const Computer& computer) {
    if (!computer.user_home) return std::nullopt;
    return *computer.user_home / "Applications" / "Vokra Daxel.app";
}

std::optional<fs::path> installed_exe(const Computer& computer) {
    const auto app = installed_app(computer);
    if (!app) return std::nullopt;
    return *app / "Contents" / "MacOS" / "vokra-daxel";
}

Result<fs::path> setup_user(const Computer& computer) {
    const auto installed = installed_app(computer);
    if (!computer.running_executable) {
        return std::unexpected(
            Error{Error::Io{"this program", computer.running_executable.error()}});
    }
    const fs::path& running = *computer.running_executable;
    if (!installed) return running;

    const auto bundle = bundle_around(running);
    if (!bundle) return running;
    const fs::path executable = *installed_exe(computer);
    if (same_file(*bundle, *installed)) return executable;

    const fs::path folder = installed->parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(io_error_at(folder, ec));

    // The copy is made beside the installed bundle and takes its place whole, once it is on the
    // disk: a whole program stands there at every moment, through a power cut too. A failed copy
    // leaves the installed bundle as it was.
    const fs::path incoming = incoming_path(*installed);
    TRY(remove_whole(incoming));  // a leftover of an earlier attempt
    const auto copied =
        platform::run_and_wait(with_paths(computer.bundle_copier, *bundle, incoming));
    if (!copied) {
        remove_any(incoming);
        return std::unexpected(Error{Error::Io{"ditto", copied.error()}});
    }
    if (!copied->success()) {
        remove_any(incoming);
        return std::unexpected(
            Error{Error::Setup{"copying Vokra Daxel to " + display(*installed) + " failed"}});
    }
    if (auto placed = swap_into_place(*installed); !placed) {
        remove_any(incoming);
        return std::unexpected(std::move(placed).error());
    }
    (void)remove_whole(aside_path(*installed));  // the former copy; one that stays goes later

    if (!computer.quarantine_clearer.empty()) {
        (void)platform::run_and_wait(with_paths(computer.quarantine_clearer, *installed));
    }
    return executable;
}

Result<std::vector<std::string>> setup_lines(const Computer& computer) {
    TRY_ASSIGN(const fs::path executable, setup_user(computer));
    return std::vector<std::string>{"Vokra Daxel is in " + display(executable)};
}

void after_update(const Computer& computer) {
    if (std::optional<std::thread> clean_up = detail::start_after_update(computer))
        clean_up->detach();
}

std::optional<std::thread> detail::start_after_update(const Computer& computer) {
    const auto bundle = program_to_update(computer);
    if (!bundle) return std::nullopt;
    fs::path aside = aside_path(*bundle);
    if (!metadata_readable(aside)) return std::nullopt;
    try {
        return std::thread([aside = std::move(aside)] {
            try {
                remove_old_copy(aside);
            } catch (const std::bad_alloc&) {
                // Left for the next start, as any copy this one could not remove.
            }
        });
    } catch (const std::exception&) {  // std::system_error, or std::bad_alloc
        // No thread to be had: the next start tries again.
        return std::nullopt;
    }
}

Result<void> remove_setup(const Computer& computer) {
    if (const auto app = installed_app(computer)) remove_any(*app);
    return {};
}

Result<std::vector<std::string>> setup_machine(const Places& places) {
    std::vector<std::string> lines;
    for (const fs::path* folder : {&places.clap, &places.vst3}) {
        std::error_code ec;
        fs::create_directories(*folder, ec);
        if (ec) return std::unexpected(io_error_at(*folder, ec));
        lines.push_back(display(*folder) + " made writable");
    }
    return lines;
}

bool is_installed_copy(const Computer& computer) {
    const auto installed = installed_exe(computer);
    if (!installed || !computer.running_executable) return true;
    return same_file(*installed, *computer.running_executable);
}

std::optional<fs::path> program_to_update(const Computer& computer) {
    if (!installed_exe(computer) || !is_installed_copy(computer)) return std::nullopt;
    return installed_app(computer);
}

Result<fs::path> setup_user() { return setup_user(Computer::this_one()); }
Result<std::vector<std::string>> setup_lines() { return setup_lines(Computer::this_one()); }
void after_update() { after_update(Computer::this_one()); }
Result<void> remove_setup() { return remove_setup(Computer::this_one()); }
std::optional<fs::path> installed_app() { return installed_app(Computer::this_one()); }
std::optional<fs::path> installed_exe() { return installed_exe(Computer::this_one()); }
bool is_installed_copy() { return is_installed_copy(Computer::this_one()); }
std::optional<fs::path> program_to_update() { return program_to_update(Computer::this_one()); }

}  // namespace setup

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec_a, ec_b;
    const fs::path real_a = fs::canonical(a, ec_a);
    const fs::path real_b = fs::canonical(b, ec_b);
    return !ec_a && !ec_b && real_a == real_b;
}

void remove_old_copy(const fs::path& aside) {
    detail::remove_old_copy(aside, 20, std::chrono::milliseconds(500));
}

void detail::remove_old_copy(const fs::path& aside, int rounds, std::chrono::milliseconds pause) {
    for (int round = 0; round < rounds; ++round) {
        remove_any(aside);
        if (!metadata_readable(aside)) return;
        std::this_thread::sleep_for(pause);  // goes on sleeping when a signal cuts it short
    }
}

}  // namespace vokra_daxel

#include <cstdint>

#include "index/digest.hpp"
#include "installer/engine/engine.hpp"
#include "installer/engine/trusted_key.hpp"
#include "installer/files/path_prefix.hpp"
#include "installer/files/placing.hpp"
#include "installer/platform/platform.hpp"
#include "installer/setup/setup.hpp"

namespace vokra_daxel {

namespace {

// 16 bytes of the system's random source as 32 lower-case hexadecimal digits.
Result<std::string> fresh_install_id() {
    std::uint8_t bytes[16];
    if (auto filled = platform::random_bytes(bytes); !filled)
        return std::unexpected(Error{Error::Io{"random", std::move(filled).error()}});
    std::string id;
    vokra_daxel_index::hex_lower(bytes, id);
    return id;
}

// Creates a folder with its missing parents; the empty path (the current folder) is there.
Result<void> create_folder(const std::filesystem::path& folder) {
    if (folder.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(io_error_at(folder, ec));
    return {};
}

}  // namespace

Result<Engine> Engine::open(Places places, Http source) {
    TRY(create_folder(places.home));
    TRY_ASSIGN(HomeLock lock, HomeLock::take(places.home));
    TRY_ASSIGN(LoadedState loaded, load_state(places.home));
    State& state = loaded.state;
    drop_damaged_paths(state, places);
    if (state.install_id.empty()) {
        TRY_ASSIGN(state.install_id, fresh_install_id());
    }
    Engine engine{
        std::move(state), std::move(places), std::move(source),     {std::string(trusted_key())},
        std::nullopt,     std::move(lock),   std::move(loaded.file)};
    // What a crash interrupted is finished first, at the paths the state records or names. The
    // program's own bundle gets its set-aside copy back when it is missing; an unfinished new
    // copy beside it goes.
    engine.settle_interrupted();
    if (const auto app = setup::installed_app()) settle_aside(*app);
    // Set-aside copies left directly in these folders go; names with the program's other
    // suffixes are touched only at recorded paths, since they may be the user's own.
    sweep_aside(engine.places.clap);
    sweep_aside(engine.places.vst3);
    sweep_aside(engine.places.apps);
    // The state read from "state.json" and left as it was is there already, as durable as it
    // was written; anything else (a new identifier, a state from the previous copy, a state
    // written in another form) is written now.
    TRY(engine.write_state());
    return engine;
}

Result<void> Engine::write_state() {
    TRY_ASSIGN(const std::string text, state_json(state));
    return write_durably_if_changed(places.home / "state.json", text, state_on_disk);
}

}  // namespace vokra_daxel

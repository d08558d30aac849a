#include <cstdint>

#include "index/digest.hpp"
#include "installer/engine/engine.hpp"
#include "installer/engine/trusted_key.hpp"
#include "installer/files/placing.hpp"
#include "installer/platform/platform.hpp"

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
    TRY_ASSIGN(State state, read_state(places.home));
    if (state.install_id.empty()) {
        TRY_ASSIGN(state.install_id, fresh_install_id());
    }
    sweep_aside(places.clap);
    sweep_aside(places.vst3);
    sweep_aside(places.apps);
    // Placed paths deeper down (factory presets, content files) are settled one by one: one
    // look each, where sweeping the presets and content folders would read them whole.
    for (const auto& [id, installed] : state.installed)
        for (const std::filesystem::path& path : installed.paths) settle_aside(path);
    Engine engine{std::move(state),
                  std::move(places),
                  std::move(source),
                  {std::string(trusted_key())},
                  std::nullopt};
    TRY(engine.write_state());
    return engine;
}

Result<void> Engine::write_state() const { return vokra_daxel::write_state(places.home, state); }

}  // namespace vokra_daxel

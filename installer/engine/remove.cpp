#include <unistd.h>

#include <algorithm>

#include "index/constants.hpp"
#include "installer/engine/engine.hpp"
#include "installer/files/home_folder.hpp"
#include "installer/files/placing.hpp"
#include "installer/setup/setup.hpp"

namespace vokra_daxel {

namespace idx = vokra_daxel_index;

std::string short_name(std::string_view id) {
    const std::string prefix = std::string(idx::maker_prefix) + ".";
    while (id.starts_with(prefix)) id.remove_prefix(prefix.size());
    return std::string(id);
}

Result<Outcome> Engine::remove(std::string_view text) {
    const auto found = find_product(text);
    const std::string key(found ? std::string_view((*found)->id) : text);
    auto record = state.installed.extract(key);
    if (record.empty())
        return std::unexpected(Error{Error::NoProduct{std::string(text) + " (not installed)"}});
    const Installed& installed = record.mapped();
    // The state is written before the paths go, so that a crash in between leaves files that no
    // record lists rather than a record of files that are gone.
    const Result<void> written = write_state();
    for (const auto& path : installed.paths) take_out(path);
    TRY(written);
    return Outcome{key, short_name(key), installed.version, std::nullopt};
}

Result<std::vector<Outcome>> Engine::remove_with_companions(std::string_view text) {
    TRY_ASSIGN(Outcome first, remove(text));
    const auto is_installed = [&](std::string_view id) {
        return state.installed.contains(std::string(id));
    };
    std::vector<std::string> companions;
    if (index) {
        for (const idx::Product& product : index->products)
            if (product.kind == idx::Kind::Content && is_installed(product.id) &&
                !product.serves.empty() && std::ranges::none_of(product.serves, is_installed))
                companions.emplace_back(product.id);
    }
    std::vector<Outcome> outcomes{std::move(first)};
    for (const std::string& id : companions) {
        TRY_ASSIGN(Outcome outcome, remove(id));
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

Result<std::vector<Outcome>> Engine::remove_all() {
    std::vector<std::string> ids;
    for (const auto& [id, installed] : state.installed) ids.push_back(id);
    std::vector<Outcome> outcomes;
    for (const std::string& id : ids) {
        TRY_ASSIGN(Outcome outcome, remove(id));
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

Result<Removal> Engine::remove_everything(const std::optional<std::filesystem::path>& app) {
    TRY_ASSIGN(std::vector<Outcome> done, remove_all());
    for (const std::filesystem::path* folder : {&places.clap, &places.vst3})
        (void)::rmdir(folder->c_str());  // only an empty folder goes
    std::optional<std::filesystem::path> home_kept = remove_home(places.home);
    if (app) remove_any(*app);
    return Removal{std::move(done), std::move(home_kept)};
}

Result<Removal> Engine::remove_everything() { return remove_everything(setup::installed_app()); }

}  // namespace vokra_daxel

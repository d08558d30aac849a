#include <unistd.h>

#include <algorithm>
#include <new>

#include "index/constants.hpp"
#include "installer/engine/engine.hpp"
#include "installer/engine/in_progress.hpp"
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
    return remove_recorded(found ? std::string((*found)->id) : std::string(text), text);
}

Result<Outcome> Engine::remove_recorded(const std::string& id, std::string_view text) {
    auto record = state.installed.extract(id);
    if (record.empty())
        return std::unexpected(Error{Error::NoProduct{std::string(text) + " (not installed)"}});
    const Installed& installed = record.mapped();
    // The paths go before the state without the record is written: a removal cut short stays
    // recorded, and removing again finishes it. (A path is renamed before it is removed, so a
    // half-removed bundle never stands under its name.) A path that can't be removed keeps the
    // product recorded, and the removal fails.
    if (auto taken = take_out_all(installed.paths); !taken) {
        state.installed.insert(std::move(record));
        return std::unexpected(std::move(taken).error());
    }
    reinstalled(id);  // nothing is left for a change of formats to reinstall
    TRY(write_state());
    return Outcome{id, short_name(id), installed.version, std::nullopt};
}

Result<std::vector<Outcome>> Engine::remove_with_companions(std::string_view text) {
    const auto found = find_product(text);
    const std::string key = found ? std::string((*found)->id) : std::string(text);
    if (!state.installed.contains(key))
        return std::unexpected(Error{Error::NoProduct{std::string(text) + " (not installed)"}});
    // The content that serves nothing installed once the product is gone, judged now.
    const auto stays = [&](std::string_view id) {
        return id != key && state.installed.contains(std::string(id));
    };
    std::vector<std::string> companions;
    if (index) {
        for (const idx::Product& product : index->products)
            if (product.kind == idx::Kind::Content && stays(product.id) &&
                !product.serves.empty() && std::ranges::none_of(product.serves, stays))
                companions.emplace_back(product.id);
    }
    // The companions go before the product: a run cut short leaves the product recorded, and
    // removing it again finds the companions still left. The product's outcome comes first.
    std::vector<Outcome> outcomes(1);
    for (const std::string& id : companions) {
        TRY_ASSIGN(Outcome outcome, remove_recorded(id, id));
        outcomes.push_back(std::move(outcome));
    }
    TRY_ASSIGN(outcomes.front(), remove_recorded(key, text));
    return outcomes;
}

Result<std::vector<Outcome>> Engine::remove_all() {
    std::vector<std::string> ids;
    for (const auto& [id, installed] : state.installed) ids.push_back(id);
    std::vector<Outcome> outcomes;
    for (const std::string& id : ids) {
        TRY_ASSIGN(Outcome outcome, remove_recorded(id, id));
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

OwnTemporaries Engine::own_temporaries() const {
    OwnTemporaries own;
    for (const std::filesystem::path& path : state.in_progress) {
        if (path.parent_path() == places.home / "downloads")
            own.archives.insert(path.filename().native());
        else if (path.parent_path() == places.home / "staging")
            own.staging.insert(path.filename().native());
    }
    if (!index) return own;
    for (const idx::Product& product : index->products) {
        for (const idx::Version& version : product.versions) {
            own.staging.insert(std::string(product.name) + "-" + std::string(version.version));
            if (product.id == idx::own_product_id)
                own.staging.insert("vokra-daxel-" + std::string(version.version));
            for (const idx::Build& build : version.builds) {
                own.archives.insert(archive_name(build.file));
                for (const idx::Part& part : build.parts)
                    own.archives.insert(archive_name(part.file));
            }
        }
    }
    return own;
}

InProgress::InProgress(Engine& engine, std::vector<std::filesystem::path> paths)
    : engine_(engine), paths_(std::move(paths)) {
    (void)engine_.note_in_progress(paths_);
}

InProgress::~InProgress() {
    // Also on the way out of memory that ran out: nothing may leave a destructor, and what stays
    // named is known as the program's own all the same.
    try {
        engine_.forget_missing(paths_);
    } catch (const std::bad_alloc&) {
    }
}

Result<void> Engine::note_in_progress(const std::vector<std::filesystem::path>& paths) {
    bool added = false;
    for (const std::filesystem::path& path : paths) {
        if (std::ranges::find(state.in_progress, path) != state.in_progress.end()) continue;
        state.in_progress.push_back(path);
        added = true;
    }
    if (!added) return {};
    return write_state();
}

void Engine::done_with(const std::vector<std::filesystem::path>& paths) {
    std::erase_if(state.in_progress, [&](const std::filesystem::path& path) {
        return std::ranges::find(paths, path) != paths.end();
    });
}

void Engine::forget_missing(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::filesystem::path> missing;
    for (const std::filesystem::path& path : paths) {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)) &&
            std::ranges::find(state.in_progress, path) != state.in_progress.end())
            missing.push_back(path);
    }
    if (missing.empty()) return;
    done_with(missing);
    (void)write_state();
}

Result<Removal> Engine::remove_everything(const std::optional<std::filesystem::path>& app) {
    TRY_ASSIGN(std::vector<Outcome> done, remove_all());
    std::vector<std::filesystem::path> emptied;  // the folders that held what went
    for (const std::filesystem::path* folder : {&places.clap, &places.vst3}) {
        (void)::rmdir(folder->c_str());  // only an empty folder goes
        emptied.push_back(folder->parent_path());
    }
    if (app) {
        remove_any(*app);
        emptied.push_back(app->parent_path());
    }
    // Last of all, since the lock goes with the home folder's files: no more work is done here.
    const std::filesystem::path home = places.home;
    HomeKept kept = remove_home(home, own_temporaries(), std::move(lock));
    emptied.push_back(home.parent_path());
    // Once it has said so, the program is gone for good, also after a power cut. A flush that
    // fails changes nothing of what was removed and is not reported.
    (void)flush_removed(emptied);
    return Removal{std::move(done), std::move(kept.home), std::move(kept.folders)};
}

Result<Removal> Engine::remove_everything() { return remove_everything(setup::installed_app()); }

}  // namespace vokra_daxel

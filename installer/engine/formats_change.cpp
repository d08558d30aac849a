#include <algorithm>

#include "installer/engine/engine.hpp"
#include "installer/files/path_prefix.hpp"

namespace vokra_daxel {

namespace fs = std::filesystem;
namespace idx = vokra_daxel_index;

namespace {

bool has(const std::vector<Format>& formats, Format format) {
    return std::ranges::find(formats, format) != formats.end();
}

// Reinstalls every installed plug-in of the index at its installed version, so that the bundles
// of every format now in effect are placed; appends one outcome per product.
Result<void> reinstall_plugins(Engine& engine, std::vector<Outcome>& outcomes) {
    if (!engine.index) return std::unexpected(Error{Error::NoIndex{}});
    for (const idx::Product& product : engine.index->products) {
        if (product.kind != idx::Kind::Plugin) continue;
        const auto record = engine.state.installed.find(std::string(product.id));
        if (record == engine.state.installed.end()) continue;
        const std::string version = record->second.version;
        const bool kept = record->second.kept;
        const std::vector<Offer> offered = engine.versions_offered(product);
        const auto offer = std::ranges::find_if(
            offered, [&](const Offer& o) { return o.version->version == version; });
        if (offer == offered.end())
            return std::unexpected(Error{Error::NotOffered{
                std::string(product.name) + " " + version + " can't be downloaded again"}});
        TRY_ASSIGN(Outcome outcome,
                   engine.install_build(product, *offer->version, *offer->build, kept));
        outcomes.push_back(std::move(outcome));
    }
    return {};
}

}  // namespace

bool Engine::adds_format(const std::vector<Format>& chosen) const {
    if (!state.formats) return false;
    const std::vector<Format>& stored = *state.formats;
    return std::ranges::any_of(chosen, [&](Format format) { return !has(stored, format); });
}

Result<std::vector<Outcome>> Engine::set_formats(std::vector<Format> formats) {
    std::ranges::sort(formats);
    formats.erase(std::ranges::unique(formats).begin(), formats.end());
    if (formats.empty()) return std::unexpected(Error{Error::NoFormats{}});

    const std::vector<Format> old = formats_in_effect();
    state.formats = formats;
    std::vector<fs::path> dropped;
    if (has(old, Format::Clap) && !has(formats, Format::Clap)) dropped.push_back(places.clap);
    if (has(old, Format::Vst3) && !has(formats, Format::Vst3)) dropped.push_back(places.vst3);

    // Records lose their paths in the dropped folders and are written first; the files go
    // after, so that a crash in between never leaves a record of files that are gone.
    std::vector<std::pair<std::string, std::vector<fs::path>>> taken;
    for (auto& [id, installed] : state.installed) {
        PathSplit split = split_below_roots(installed.paths, dropped);
        installed.paths = std::move(split.outside);
        if (!split.inside.empty()) taken.emplace_back(id, std::move(split.inside));
    }
    const Result<void> written = write_state();
    for (const auto& [id, paths] : taken)
        for (const fs::path& path : paths) take_out(path);
    TRY(written);

    std::vector<Outcome> outcomes;
    for (const auto& [id, paths] : taken) {
        const std::string& version = state.installed.at(id).version;
        outcomes.push_back(Outcome{id, short_name(id), version, version});
    }
    if (std::ranges::all_of(formats, [&](Format format) { return has(old, format); }))
        return outcomes;
    TRY(reinstall_plugins(*this, outcomes));
    return outcomes;
}

}  // namespace vokra_daxel

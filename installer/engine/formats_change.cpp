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
// of every format chosen are placed; appends one outcome per product.
Result<void> reinstall_plugins(Engine& engine, const std::vector<Format>& formats,
                               std::vector<Outcome>& outcomes) {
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
        TRY_ASSIGN(Outcome outcome, engine.install_build_for(product, *offer->version,
                                                             *offer->build, kept, formats));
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
    const bool adds =
        !std::ranges::all_of(formats, [&](Format format) { return has(old, format); });
    // Every format not chosen is dropped, also one that a run cut short had dropped already.
    std::vector<fs::path> dropped;
    if (!has(formats, Format::Clap)) dropped.push_back(places.clap);
    if (!has(formats, Format::Vst3)) dropped.push_back(places.vst3);

    // A choice that adds a format is stored once the plug-ins are reinstalled (or that failed):
    // a run cut short before leaves the former choice, and choosing again reinstalls them.
    if (!adds) state.formats = formats;
    // Records lose their paths in the dropped folders; the files go before the records are
    // written, so that a run cut short leaves them recorded and choosing again takes them out.
    std::vector<std::pair<std::string, std::vector<std::string>>> taken;
    std::vector<std::string> all_taken;
    for (auto& [id, installed] : state.installed) {
        PathSplit split = split_below_roots(installed.paths, dropped);
        installed.paths = std::move(split.outside);
        if (split.inside.empty()) continue;
        all_taken.insert(all_taken.end(), split.inside.begin(), split.inside.end());
        taken.emplace_back(id, std::move(split.inside));
    }
    take_out_all(all_taken);
    if (auto written = write_state(); !written) {
        state.formats = formats;
        return std::unexpected(std::move(written).error());
    }

    std::vector<Outcome> outcomes;
    for (const auto& [id, paths] : taken) {
        const std::string& version = state.installed.at(id).version;
        outcomes.push_back(Outcome{id, short_name(id), version, version});
    }
    if (!adds) return outcomes;
    const Result<void> reinstalled = reinstall_plugins(*this, formats, outcomes);
    state.formats = formats;
    const Result<void> written = write_state();
    TRY(reinstalled);
    TRY(written);
    return outcomes;
}

}  // namespace vokra_daxel

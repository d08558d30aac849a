#include <sys/stat.h>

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

// The folder a format's bundles go into.
const fs::path& folder_of(const Places& places, Format format) {
    return format == Format::Clap ? places.clap : places.vst3;
}

bool name_taken(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Whether a record holds no path in the folder of a chosen format, or holds one there that is
// missing: that format's bundles are not all in place, as a change of formats cut short leaves
// them.
bool lacks_a_format(const Installed& record, const Places& places,
                    const std::vector<Format>& formats) {
    return std::ranges::any_of(formats, [&](Format format) {
        bool present = false;
        for (const std::string& text : record.paths) {
            const fs::path path(text);
            if (!strictly_inside(path, folder_of(places, format))) continue;
            if (!name_taken(path)) return true;
            present = true;
        }
        return !present;
    });
}

// Reinstalls installed plug-ins of the index at their installed version, so that the bundles of
// every format chosen are placed; appends one outcome per product. With `all` every installed
// plug-in is reinstalled and one whose version is no longer offered ends it; otherwise only those
// lacking a chosen format's bundles, and those no longer offered stay as they are.
Result<void> reinstall_plugins(Engine& engine, const std::vector<Format>& formats, bool all,
                               std::vector<Outcome>& outcomes) {
    if (!engine.index) {
        if (!all) return {};
        return std::unexpected(Error{Error::NoIndex{}});
    }
    for (const idx::Product& product : engine.index->products) {
        if (product.kind != idx::Kind::Plugin) continue;
        const auto record = engine.state.installed.find(std::string(product.id));
        if (record == engine.state.installed.end()) continue;
        if (!all && !lacks_a_format(record->second, engine.places, formats)) continue;
        const std::string version = record->second.version;
        const bool kept = record->second.kept;
        const std::vector<Offer> offered = engine.versions_offered(product);
        const auto offer = std::ranges::find_if(
            offered, [&](const Offer& o) { return o.version->version == version; });
        if (offer == offered.end()) {
            if (!all) continue;
            return std::unexpected(Error{Error::NotOffered{
                std::string(product.name) + " " + version + " can't be downloaded again"}});
        }
        TRY_ASSIGN(Outcome outcome, engine.install_build_for(product, *offer->version,
                                                             *offer->build, kept, formats, true));
        outcomes.push_back(std::move(outcome));
    }
    return {};
}

// Whether a record is a plug-in's as far as its paths tell without the index: every path lies in
// the CLAP, VST3 or presets folder (none left counts too).
bool looks_like_a_plugin(const Installed& record, const Places& places) {
    return std::ranges::all_of(record.paths, [&](const fs::path& path) {
        return strictly_inside(path, places.clap) || strictly_inside(path, places.vst3) ||
               strictly_inside(path, places.presets);
    });
}

// Whether an installed plug-in, judged as the index tells (or, without one, by its paths), lacks
// the bundles of a chosen format.
bool plugin_lacks_a_format(const Engine& engine, const std::vector<Format>& formats) {
    for (const auto& [id, record] : engine.state.installed) {
        bool plugin = looks_like_a_plugin(record, engine.places);
        if (engine.index) {
            const auto product = engine.find_by_id(id);
            plugin = product && (*product)->kind == idx::Kind::Plugin;
        }
        if (plugin && lacks_a_format(record, engine.places, formats)) return true;
    }
    return false;
}

}  // namespace

bool Engine::adds_format(const std::vector<Format>& chosen) const {
    if (plugin_lacks_a_format(*this, chosen)) return true;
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
    const bool takes_out = std::ranges::any_of(state.installed, [&](const auto& entry) {
        return !split_below_roots(entry.second.paths, dropped).inside.empty();
    });

    // The choice is stored before anything changes on the disk, so that every state written on
    // the way agrees with it. A change cut short is finished by the next choice, whatever it
    // is: it takes out what the records hold of the formats it does not choose, and reinstalls
    // the plug-ins that lack the bundles of one it chooses.
    state.formats = formats;
    const bool work_follows = takes_out || adds || plugin_lacks_a_format(*this, formats);
    if (work_follows) TRY(write_state());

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
    if (takes_out || !work_follows) TRY(write_state());

    std::vector<Outcome> outcomes;
    for (const auto& [id, paths] : taken) {
        const std::string& version = state.installed.at(id).version;
        outcomes.push_back(Outcome{id, short_name(id), version, version});
    }
    TRY(reinstall_plugins(*this, formats, adds, outcomes));
    return outcomes;
}

}  // namespace vokra_daxel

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

bool listed(const std::vector<std::string>& ids, std::string_view id) {
    return std::ranges::find(ids, id) != ids.end();
}

// Reinstalls, in index order, the installed plug-ins that the state names as still to reinstall
// for the formats chosen (all of them when a format was just added), at their installed version;
// appends one outcome per product. Each leaves the list with the write that records it. A
// product no longer offered ends it, and leaves the list (so that its error is given once).
Result<void> reinstall_plugins(Engine& engine, std::vector<Outcome>& outcomes) {
    if (engine.state.reinstalling.empty()) return {};
    if (!engine.index) return std::unexpected(Error{Error::NoIndex{}});
    const std::vector<Format> formats = engine.formats_in_effect();
    for (const idx::Product& product : engine.index->products) {
        if (product.kind != idx::Kind::Plugin || !listed(engine.state.reinstalling, product.id))
            continue;
        const auto record = engine.state.installed.find(std::string(product.id));
        if (record == engine.state.installed.end()) continue;
        const std::string version = record->second.version;
        const bool kept = record->second.kept;
        const std::vector<Offer> offered = engine.versions_offered(product);
        const auto offer = std::ranges::find_if(
            offered, [&](const Offer& o) { return o.version->version == version; });
        if (offer == offered.end()) {
            engine.reinstalled(product.id);
            (void)engine.write_state();
            return std::unexpected(Error{Error::NotOffered{
                std::string(product.name) + " " + version + " can't be downloaded again"}});
        }
        TRY_ASSIGN(Outcome outcome, engine.install_build_for(product, *offer->version,
                                                             *offer->build, kept, formats));
        outcomes.push_back(std::move(outcome));
    }
    // What is left names no installed plug-in of the index: nothing to reinstall.
    if (engine.state.reinstalling.empty()) return {};
    engine.state.reinstalling.clear();
    engine.state.adding.clear();
    return engine.write_state();
}

// The identifiers of the installed products a format added makes reinstall: the installed
// plug-ins of the index, in index order; without an index, every installed product (those that
// are not plug-ins are passed over once the index is there).
std::vector<std::string> to_reinstall(const Engine& engine) {
    std::vector<std::string> ids;
    if (!engine.index) {
        for (const auto& [id, record] : engine.state.installed) ids.push_back(id);
        return ids;
    }
    for (const idx::Product& product : engine.index->products)
        if (product.kind == idx::Kind::Plugin &&
            engine.state.installed.contains(std::string(product.id)))
            ids.emplace_back(product.id);
    return ids;
}

// The formats that a change cut short was adding and that are still chosen: its plug-ins not
// reinstalled yet still lack their bundles.
std::vector<Format> still_adding(const State& state, const std::vector<Format>& chosen) {
    std::vector<Format> adding;
    if (state.reinstalling.empty()) return adding;
    for (const Format format : state.adding)
        if (has(chosen, format)) adding.push_back(format);
    return adding;
}

}  // namespace

void Engine::reinstalled(std::string_view id) {
    std::erase(state.reinstalling, id);
    if (state.reinstalling.empty()) state.adding.clear();
}

bool Engine::adds_format(const std::vector<Format>& chosen) const {
    if (!still_adding(state, chosen).empty()) return true;
    if (!state.formats) return false;
    const std::vector<Format>& stored = *state.formats;
    return std::ranges::any_of(chosen, [&](Format format) { return !has(stored, format); });
}

Result<std::vector<Outcome>> Engine::set_formats(std::vector<Format> formats) {
    std::ranges::sort(formats);
    formats.erase(std::ranges::unique(formats).begin(), formats.end());
    if (formats.empty()) return std::unexpected(Error{Error::NoFormats{}});

    const std::vector<Format> old = formats_in_effect();
    std::vector<Format> adding = still_adding(state, formats);
    std::vector<std::string> reinstalling;
    for (const Format format : formats) {
        if (has(old, format)) continue;
        if (!has(adding, format)) adding.push_back(format);
        reinstalling = to_reinstall(*this);  // a format added: every installed plug-in
    }
    std::ranges::sort(adding);
    // Only a change cut short is finished, and only for the formats it added that are still
    // chosen: a plug-in that ships one format alone is not fetched again.
    if (reinstalling.empty() && !adding.empty()) reinstalling = state.reinstalling;
    if (reinstalling.empty()) adding.clear();
    // Every format not chosen is dropped, also one that a run cut short had dropped already.
    std::vector<fs::path> dropped;
    if (!has(formats, Format::Clap)) dropped.push_back(places.clap);
    if (!has(formats, Format::Vst3)) dropped.push_back(places.vst3);
    const bool takes_out = std::ranges::any_of(state.installed, [&](const auto& entry) {
        return !split_below_roots(entry.second.paths, dropped).inside.empty();
    });

    // The choice, with the plug-ins it has still to reinstall, is stored before anything
    // changes on the disk, so that every state written on the way agrees with it and a change
    // cut short is finished by the next choice that keeps a format it added.
    state.formats = formats;
    state.adding = std::move(adding);
    state.reinstalling = std::move(reinstalling);
    const bool work_follows = takes_out || !state.reinstalling.empty();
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
    TRY(reinstall_plugins(*this, outcomes));
    return outcomes;
}

}  // namespace vokra_daxel

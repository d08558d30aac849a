/*
 * Parses "state.json" into a State with the JSON reader, field by field, and drops recorded paths
 * that lie outside the program's folders. load_state tries the file itself first, then its
 * previous copy. When neither parses but the file exists, it renames the file to its broken
 * companion and gives the empty state. Only a state read from "state.json" itself carries the
 * known copies of its bytes. read_state and try_read_state wrap the same record reader.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "installer/engine/state.hpp"
#include "installer/files/durable_write.hpp"
#include "installer/files/path_prefix.hpp"
#include "installer/files/read_file.hpp"
#include "protocol/read_helpers.hpp"

namespace vokra_daxel {

namespace {
namespace json = vokra_daxel_base::json;

// Recorded paths stay plain text, not path objects, as Installed::paths and State::placing hold
// them.
json::ReadResult<std::string> read_path(json::Reader& in) { return in.read_string(); }

// Only in_progress holds path objects, so its entries become paths as they are read.
json::ReadResult<std::filesystem::path> read_path_object(json::Reader& in) {
    TRY_ASSIGN(std::string text, in.read_string());
    return std::filesystem::path(std::move(text));
}

json::ReadResult<Installed> read_installed(json::Reader& in) {
    // The index into this table is the number the callback's switch gets: 0 version, 1 kept, 2
    // paths; an absent "kept" leaves it false.
    static constexpr json::Field fields[] = {{"version", true}, {"kept", false}, {"paths", true}};
    Installed product;
    TRY(in.read_record(
        "struct Installed", fields, [&](std::size_t field) -> json::ReadResult<void> {
            switch (field) {
                case 0: return json::assign(product.version, in.read_string());
                case 1: return json::assign(product.kept, in.read_bool());
                default:
                    // The default case is field 2, "paths".
                    return json::assign(product.paths, in.read_list([&] { return read_path(in); }));
            }
        }));
    return product;
}

json::ReadResult<std::map<std::string, Installed>> read_installed_map(json::Reader& in) {
    std::map<std::string, Installed> installed;
    TRY(in.read_map("a map", [&](std::string id) -> json::ReadResult<void> {
        TRY_ASSIGN(Installed product, read_installed(in));
        installed.insert_or_assign(std::move(id), std::move(product));  // the later member wins
        return {};
    }));
    return installed;
}

json::ReadResult<State> read_state_record(json::Reader& in) {
    // Only "install_id" is required; an absent field keeps State's default (no sequence, no
    // installed products, no format choice, empty lists). The order here must match the switch's
    // case numbers, whose default is field 8, "reinstalling".
    static constexpr json::Field fields[] = {{"install_id", true},
                                             {"last_sequence", false},
                                             {"installed", false},
                                             {"formats", false},
                                             {"in_progress", false},
                                             {"placing", false},
                                             {"taking_out", false},
                                             {"adding", false},
                                             {"reinstalling", false}};
    State state;
    TRY(in.read_record("struct State", fields, [&](std::size_t field) -> json::ReadResult<void> {
        switch (field) {
            case 0: return json::assign(state.install_id, in.read_string());
            case 1:
                // A null reads as no sequence yet.
                return json::assign(state.last_sequence,
                                    in.read_nullable([&] { return in.read_u64(); }));
            case 2: return json::assign(state.installed, read_installed_map(in));
            case 3:
                return json::assign(state.formats, in.read_nullable([&] {
                    return in.read_list([&] { return Format::from_json(in); });
                }));
            case 4:
                return json::assign(state.in_progress,
                                    in.read_list([&] { return read_path_object(in); }));
            case 5: return json::assign(state.placing, in.read_list([&] { return read_path(in); }));
            case 6:
                return json::assign(state.taking_out, in.read_list([&] { return read_path(in); }));
            case 7:
                return json::assign(state.adding,
                                    in.read_list([&] { return Format::from_json(in); }));
            default:
                return json::assign(state.reinstalling, in.read_list([&] { return in.read_string(); }));
        }
    }));
    // An empty choice is refused when it is made, so an empty list read here is no choice:
    // both formats stay in effect.
    if (state.formats && state.formats->empty()) state.formats.reset();
    return state;
}
}  // namespace

// CLAP, VST3, presets, content and apps always come first, in that order; the menu folder is added
// only when the places have one.
std::vector<std::filesystem::path> product_folders(const Places& places) {
    std::vector<std::filesystem::path> folders{places.clap, places.vst3, places.presets,
                                               places.content, places.apps};
    if (places.menu) folders.push_back(*places.menu);
    return folders;
}

void drop_damaged_paths(State& state, const Places& places) {
    const std::vector<std::filesystem::path> products = product_folders(places);
    // A product keeps its entry even when every one of its paths is dropped.
    for (auto& [id, installed] : state.installed) drop_paths_not_below(installed.paths, products);
    drop_paths_not_below(state.placing, products);
    drop_paths_not_below(state.taking_out, products);
    // Downloads and staging lie in the home folder, so in-progress entries are judged against it
    // alone.
    drop_paths_not_below(state.in_progress, {places.home});
}

std::optional<State> try_read_state(const std::filesystem::path& file) {
    return try_read_json_file(file, read_state_record);
}

Result<LoadedState> load_state(const std::filesystem::path& home) {
    const auto file = home / "state.json";
    // Parsing the bytes here, rather than through try_read_state, keeps them for known_copies. A
    // read over own_file_limit or a parse failure falls through to the previous copy instead of
    // failing.
    if (auto bytes = read_file(file, own_file_limit)) {
        if (auto state = json::read_document(*bytes, read_state_record, json::depth_limit))
            return LoadedState{std::move(*state), known_copies(file, *bytes)};
    }
    // A state from the previous copy carries no known copies, since "state.json" did not yield it.
    if (auto state = try_read_state(companion(file, "json.previous")))
        return LoadedState{std::move(*state), {}};

    struct stat info {};
    // stat runs only once both reads have failed: a missing file gives the empty state, and any
    // other stat error fails the load.
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT) return LoadedState{};
        return std::unexpected(io_error_at_errno(file));
    }
    const auto broken = companion(file, "json.broken");
    // A failed rename fails the load rather than giving an empty state over the unreadable file.
    if (std::rename(file.c_str(), broken.c_str()) != 0)
        return std::unexpected(io_error_at_errno(broken));
    return LoadedState{};
}

Result<State> read_state(const std::filesystem::path& home) {
    // The known copies are dropped; only the state goes on.
    TRY_ASSIGN(LoadedState loaded, load_state(home));
    return std::move(loaded.state);
}

}  // namespace vokra_daxel

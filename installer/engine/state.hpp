#pragma once
// What the program remembers in "state.json" in its home folder: its installation identifier,
// the last accepted index, the installed products and the chosen plug-in formats.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.hpp"
#include "installer/core/error.hpp"
#include "installer/engine/format.hpp"
#include "installer/files/durable_write.hpp"
#include "installer/platform/places.hpp"

namespace vokra_daxel {

// One installed product.
struct Installed {
    std::string version;
    bool kept = false;  // installed by asking for this version: updating everything leaves it
    // Every file and folder put in place, in order, each as its path's text: unlike a path
    // object, a text holds no copy of each of its components, so a record of a hundred thousand
    // files stays near the size of their names.
    std::vector<std::string> paths;

    friend bool operator==(const Installed&, const Installed&) = default;
};

struct State {
    std::string install_id;  // empty until the engine makes one
    std::optional<std::uint64_t> last_sequence;
    std::map<std::string, Installed> installed;  // by product identifier
    std::optional<std::vector<Format>> formats;  // none: no choice made, both are in effect
    // What the program is making in its home folder's "downloads" and "staging" folders, by full
    // path, recorded before it makes them, so that removing everything knows them as its own
    // also after a failed or killed run; dropped once an installation is done with them.
    std::vector<std::filesystem::path> in_progress;
    // What an installation is about to place, by full path: each bundle, app, presets folder and
    // launcher entry, and for content the folder its files go below. Recorded before anything is
    // placed and dropped by the write that records the installation, so that the next start
    // knows an installation that was cut short (it puts back what the paths held and takes away
    // what it placed) from one that was recorded (whose set-aside copies are only leftovers).
    std::vector<std::string> placing;
    // Paths of a former version that a recorded installation has still to take away, by full
    // path; the next start takes away those that no installed product records.
    std::vector<std::string> taking_out;
    // A change of formats cut short: the formats it adds, and the installed plug-ins (by
    // identifier) not yet reinstalled for them. Recorded with the choice, before anything changes
    // on the disk; a plug-in leaves the list with the write that records its reinstallation.
    std::vector<Format> adding;
    std::vector<std::string> reinstalling;

    friend bool operator==(const State&, const State&) = default;
};

// Reads "state.json" in the home folder; falls back to its previous copy, and when neither reads
// while "state.json" exists, moves it to the broken copy and gives the empty state.
Result<State> read_state(const std::filesystem::path& home);

// The state as read_state gives it, with what "state.json" and its previous copy hold when the
// state came from that file itself (not from its previous copy, nor empty).
struct LoadedState {
    State state;
    KnownCopies file;
};

// read_state, keeping what "state.json" held.
Result<LoadedState> load_state(const std::filesystem::path& home);

// The folders below which the installed products' paths lie: the CLAP, VST3, presets, content
// and apps folders, and the menu folder when there is one.
std::vector<std::filesystem::path> product_folders(const Places& places);

// What a state read back from the disk records is input: a recorded path that is not a full path
// reached through plain names from one of the program's folders (the products' folders for the
// installed products' paths, the home folder for what is in progress) is damage, hand-edited or
// written by another build, and is dropped, so that nothing ever acts on it. An installed
// product keeps its record with its other paths; everything else the state holds stays.
void drop_damaged_paths(State& state, const Places& places);

// Reads and parses one state file; none for any failure.
std::optional<State> try_read_state(const std::filesystem::path& file);

// The state's pretty JSON text. Refuses (Error::Io) a path or text that is not valid UTF-8,
// which JSON can't hold.
Result<std::string> state_json(const State& state);

// Writes the state to "state.json" in the home folder, durably. Nothing is written when the
// state can't be put into JSON.
Result<void> write_state(const std::filesystem::path& home, const State& state);

}  // namespace vokra_daxel

#pragma once
// The window's background worker: the one owner of the engine while the window runs. The window
// sends it a Command for each piece of work; it answers with Events (what it is busy with,
// failures, notices, the program's new version) and after every command a fresh View, the
// snapshot of the engine that every screen draws from.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "installer/engine/engine.hpp"
#include "installer/engine/format.hpp"
#include "installer/engine/row.hpp"
#include "installer/gui/card.hpp"
#include "installer/gui/channel.hpp"
#include "installer/gui/repaint.hpp"
#include "installer/platform/places.hpp"
#include "installer/setup/setup.hpp"

namespace vokra_daxel::gui {

// Work for the worker, one command at a time in the order sent.
struct Command {
    struct Check {};  // refresh the index, then update the program itself when it can
    struct SetUp {};  // set the program up in the Applications folder
    struct SetFormats {
        std::vector<Format> formats;
    };
    struct InstallAll {};  // everything not installed yet or with an update
    struct Install {
        std::string id;  // with the content that serves it
    };
    struct Remove {
        std::string id;  // with the content that serves nothing else then
    };
    struct RemoveEverything {};  // every product, the program's own files, the program

    std::variant<Check, SetUp, SetFormats, InstallAll, Install, Remove, RemoveEverything> value;
};

// What the worker is busy with: the status bar's line, and while installing everything the
// products done so far and the products in all.
struct Busy {
    std::string text;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> progress;

    friend bool operator==(const Busy&, const Busy&) = default;
};

// The snapshot of the engine the window draws from. The window's first View, before the worker
// sent one, is this record as constructed: everything empty and false.
struct View {
    std::vector<std::string> setup_steps;  // steps of a welcome screen; always empty
    std::vector<Format> formats;           // in effect: the stored choice, else both
    std::vector<Card> cards;               // every product offered for this computer
    std::string install_id;
    std::vector<std::pair<std::string, std::string>> installed;  // (id, version), by id
    // When the last check reached the service in this run.
    std::optional<std::chrono::system_clock::time_point> last_check;
    bool started = false;         // true in every View the worker sends
    bool index_loaded = false;    // the engine holds an accepted index
    bool formats_chosen = false;  // a format choice is stored
    bool removed = false;         // everything was removed in this run

    friend bool operator==(const View&, const View&) = default;
};

// What the worker tells the window.
struct Event {
    using Busy = gui::Busy;
    using View = gui::View;
    struct Failed {
        std::string text;  // shown in the toast and kept as the last failure
    };
    struct Done {
        std::string text;  // the status bar's note
    };
    struct Problems {
        std::vector<Problem> list;
    };
    struct Updated {
        std::string version;  // the program's new version, ready to restart into
    };
    struct Idle {};

    std::variant<Busy, View, Failed, Done, Problems, Updated, Idle> value;

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case& as() const {
        return std::get<Case>(value);
    }
};

// Where the worker works: the folders, the service's address and the computer it sets the
// program up on.
struct Workplace {
    Places places;
    std::string service;
    setup::Computer computer;

    // This computer's folders and the running program.
    static Workplace of_this_computer(std::string service);
};

// The worker thread's body. Opens the engine (a failure is sent as Failed and ends it), sends
// the problems list, sets the program up in the Applications folder when it does not run from
// there, then runs each command as it comes, until the window's end of `commands` is gone.
// Asks for a repaint after every event it sends; events the window no longer takes are dropped.
void run_worker(const Workplace& workplace, Sender<Event> events, Receiver<Command> commands,
                const Repaint& repaint);

// The snapshot of the engine: the cards of the offered products (none without an index), the
// formats in effect, the installation id and the installed products.
View make_view(const Engine& engine,
               const std::optional<std::chrono::system_clock::time_point>& last_check,
               bool removed);

}  // namespace vokra_daxel::gui

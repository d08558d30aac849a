// The commands that change what is installed, and the two that set the program up.

#include <unistd.h>

#include "installer/cli/command_table.hpp"
#include "installer/cli/describe_outcomes.hpp"
#include "installer/cli/need_index.hpp"
#include "installer/cli/rows_to_install.hpp"
#include "installer/cli/setup_lines.hpp"
#include "installer/files/home_folder.hpp"
#include "installer/setup/setup.hpp"

namespace vokra_daxel {

namespace {

// The answer of a command that changed products: "done" and one line per change.
Answer changes(const std::vector<Outcome>& done) {
    return Answer{{{"done", outcomes_json(done)}}, describe_outcomes(done)};
}

// The answer of a set-up command: "setup" and its lines.
Answer setup_answer(const std::vector<std::string>& lines) {
    return Answer{{{"setup", lines}}, joined_lines(lines)};
}

// install P: the newest offered version of P, then the content that serves it.
CommandResult install(const Invocation& call) {
    TRY(need_index(call.engine));
    TRY_ASSIGN(const std::vector<Outcome> done,
               call.engine.install_with_companions(call.words.at(1), std::nullopt));
    return changes(done);
}

// install all: every product with an update or not installed yet, in index order, without
// companions; the first failure is the answer.
CommandResult install_all(const Invocation& call) {
    TRY(need_index(call.engine));
    TRY_ASSIGN(const std::vector<Row> rows, call.engine.rows());
    std::vector<Outcome> done;
    for (const std::string& id : rows_to_install(rows)) {
        TRY_ASSIGN(Outcome outcome, call.engine.install(id, std::nullopt));
        done.push_back(std::move(outcome));
    }
    return changes(done);
}

// keep P V: exactly version V of P, marked kept so that updates leave it alone; no companions.
CommandResult keep(const Invocation& call) {
    TRY(need_index(call.engine));
    TRY_ASSIGN(Outcome outcome, call.engine.install(call.words.at(1), call.words.at(2)));
    return changes({std::move(outcome)});
}

// update: every installed product with a newer version, then the program itself when it runs
// as the installed copy. A failure of either is the answer.
CommandResult update(const Invocation& call) {
    TRY(need_index(call.engine));
    TRY_ASSIGN(std::vector<Outcome> done, call.engine.update_all());
    if (const auto program = setup::program_to_update()) {
        TRY_ASSIGN(std::optional<Outcome> own, call.engine.update_self(*program));
        if (own) done.push_back(std::move(*own));
    }
    return changes(done);
}

// remove P: P and the content that now serves nothing installed. A fresh index helps find P by
// name, but removing works on the state alone when the service can't give one.
CommandResult remove_product(const Invocation& call) {
    (void)need_index(call.engine);
    TRY_ASSIGN(const std::vector<Outcome> done,
               call.engine.remove_with_companions(call.words.at(1)));
    return changes(done);
}

// uninstall: every product, the plug-in folders when that left them empty, the program's own
// files in its home folder and the installed program. The home folder itself goes only when
// nothing else is in it; when it stays, a notice says so.
CommandResult uninstall(const Invocation& call) {
    Engine& engine = call.engine;
    TRY_ASSIGN(const std::vector<Outcome> done, engine.remove_all());
    for (const std::filesystem::path* folder : {&engine.places.clap, &engine.places.vst3})
        (void)::rmdir(folder->c_str());  // only an empty folder goes
    std::string notice;
    if (const auto stays = remove_home(engine.places.home))
        notice = "vokra-daxel: " + display(*stays) +
                 " is left in place: it holds files that are not Vokra Daxel's\n";
    TRY(setup::remove_setup());
    const std::string text = (done.empty() ? "" : describe_outcomes(done)) +
                             "Vokra Daxel is removed\n";
    return Answer{{{"done", outcomes_json(done)}, {"uninstalled", true}}, text, notice};
}

// setup: the program copied to the user's Applications folder unless it runs from there.
CommandResult set_up(const Invocation&) {
    TRY_ASSIGN(const std::vector<std::string> lines, setup_lines());
    return setup_answer(lines);
}

// setup-machine: the CLAP and the VST3 folder made.
CommandResult set_up_machine(const Invocation& call) {
    TRY_ASSIGN(const std::vector<std::string> lines, setup::setup_machine(call.engine.places));
    return setup_answer(lines);
}

}  // namespace

std::vector<CommandEntry> product_commands() {
    return {
        {.pattern = {"install", "all"}, .run = install_all},
        {.pattern = {"install", ""}, .run = install},
        {.pattern = {"keep", "", ""}, .run = keep},
        {.pattern = {"update"}, .run = update},
        {.pattern = {"remove", ""}, .run = remove_product},
        {.pattern = {"uninstall"}, .run = uninstall},
        {.pattern = {"setup"}, .run = set_up},
        {.pattern = {"setup-machine"}, .run = set_up_machine},
    };
}

}  // namespace vokra_daxel

// The commands that change what is installed, and the two that set the program up. Each reads
// its words, makes sure of the index where the command needs one, and calls one operation.

#include "installer/cli/command_table.hpp"
#include "installer/cli/describe_outcomes.hpp"
#include "installer/cli/json_forms.hpp"
#include "installer/setup/setup.hpp"

namespace vokra_daxel {

namespace {

// The answer of a command that changed products: "done" and one line per change.
Answer changes(const std::vector<Outcome>& done) {
    return Answer{{{"done", outcomes_json(done)}}, describe_outcomes(done)};
}

// The answer of a set-up command: "setup" and its lines, each ending in a line feed.
Answer setup_answer(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return Answer{{{"setup", lines}}, text.empty() ? "\n" : text};
}

// install P: the newest offered version of P, then the content that serves it.
CommandResult install(const Invocation& call) {
    TRY(call.engine.need_index());
    TRY_ASSIGN(const std::vector<Outcome> done,
               call.engine.install_with_companions(call.words.at(1), std::nullopt));
    return changes(done);
}

// install all: every product with an update or not installed yet, in index order, without
// companions; the first failure is the answer.
CommandResult install_all(const Invocation& call) {
    TRY(call.engine.need_index());
    TRY_ASSIGN(const std::vector<Outcome> done, call.engine.install_all());
    return changes(done);
}

// keep P V: exactly version V of P, marked kept so that updates leave it alone; no companions.
CommandResult keep(const Invocation& call) {
    TRY(call.engine.need_index());
    TRY_ASSIGN(Outcome outcome, call.engine.install(call.words.at(1), call.words.at(2)));
    return changes({std::move(outcome)});
}

// update: every installed product with a newer version, then the program itself when it runs
// as the installed copy. A failure of either is the answer.
CommandResult update(const Invocation& call) {
    TRY(call.engine.need_index());
    TRY_ASSIGN(const std::vector<Outcome> done, call.engine.update_everything());
    return changes(done);
}

// remove P: P and the content that now serves nothing installed. A fresh index helps find P by
// name, but removing works on the state alone when the service can't give one.
CommandResult remove_product(const Invocation& call) {
    (void)call.engine.need_index();
    TRY_ASSIGN(const std::vector<Outcome> done,
               call.engine.remove_with_companions(call.words.at(1)));
    return changes(done);
}

// uninstall: everything the program installed, its own files and the installed program. Each
// folder that stays because it holds other files ("downloads", "staging", the home folder) gets
// a notice.
CommandResult uninstall(const Invocation& call) {
    TRY_ASSIGN(const Removal removal, call.engine.remove_everything());
    std::string notice;
    std::vector<std::filesystem::path> kept = removal.folders_kept;
    if (removal.home_kept) kept.push_back(*removal.home_kept);
    for (const std::filesystem::path& folder : kept)
        notice += "vokra-daxel: " + display(folder) +
                  " is left in place: it holds files that are not Vokra Daxel's\n";
    const std::string text =
        (removal.done.empty() ? "" : describe_outcomes(removal.done)) + "Vokra Daxel is removed\n";
    return Answer{{{"done", outcomes_json(removal.done)}, {"uninstalled", true}}, text, notice};
}

// setup: the program copied to the user's Applications folder unless it runs from there.
CommandResult set_up(const Invocation&) {
    TRY_ASSIGN(const std::vector<std::string> lines, setup::setup_lines());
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

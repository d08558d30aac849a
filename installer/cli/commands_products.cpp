// The commands that change what is installed.

#include "installer/cli/command_table.hpp"
#include "installer/cli/describe_outcomes.hpp"
#include "installer/cli/need_index.hpp"
#include "installer/cli/rows_to_install.hpp"

namespace vokra_daxel {

namespace {

// The answer of a command that changed products: "done" and one line per change.
Answer changes(const std::vector<Outcome>& done) {
    return Answer{{{"done", outcomes_json(done)}}, describe_outcomes(done)};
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

}  // namespace

std::vector<CommandEntry> product_commands() {
    return {
        {.pattern = {"install", "all"}, .run = install_all},
        {.pattern = {"install", ""}, .run = install},
    };
}

}  // namespace vokra_daxel

#pragma once
// Running one command: the engine is opened before the words are looked at.

#include <string>
#include <vector>

#include "installer/cli/answer.hpp"
#include "installer/cli/command_table.hpp"
#include "installer/engine/engine.hpp"

namespace vokra_daxel {

// Opens the engine on this computer's folders and a client of the service, then runs the one
// command the words name. A failed opening is the result whatever the words are (so even a
// usage error creates the home folder and "state.json" first). `json`: the answer is printed in
// its JSON form. The engine is closed when this returns, before anything is printed.
CommandResult run_command(const std::vector<std::string>& words, const std::string& service,
                          bool json);

// Runs the first command of the table that fits the words on an open engine; words that fit
// none, or that are not valid UTF-8, are the usage error.
CommandResult dispatch(const std::vector<CommandEntry>& table, Engine& engine,
                       const std::vector<std::string>& words, const std::string& service,
                       bool json);

}  // namespace vokra_daxel

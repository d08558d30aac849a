/*
 * Opens the engine before anything else, so a failed opening wins over a usage error; the words
 * then go to the first table entry that fits them. The engine lives in run_command's frame and is
 * closed when it returns.
 */
#include "installer/cli/run_command.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace vokra_daxel {

CommandResult dispatch(const std::vector<CommandEntry>& table, Engine& engine,
                       const std::vector<std::string>& words, const std::string& service,
                       bool json) {
    // Checked before any entry is tried, so no entry's fits or run is reached with words that are
    // not valid UTF-8.
    if (!std::ranges::all_of(
            words, [](const std::string& word) { return vokra_daxel_base::utf8::valid(word); }))
        return usage_error();
    for (const CommandEntry& entry : table)
        if (entry.fits(words)) return entry.run(Invocation{engine, words, service, json});
    return usage_error();
}

CommandResult run_command(const std::vector<std::string>& words, const std::string& service,
                          bool json) {
    Result<Engine> engine = Engine::open(Places::of_this_computer(), Http(service));
    if (!engine) return std::unexpected(CliError(std::move(engine).error()));
    return dispatch(all_commands(), *engine, words, service, json);
}

}  // namespace vokra_daxel

#pragma once
// The commands the program knows, as a table of word patterns. Each file of commands gives its
// own part of the table; `all_commands` puts the parts together. To add a command: write its
// function in the file of its kind, add an entry to that file's table, and (for a new file)
// declare the file's table here and append it in command_table.cpp.

#include <string>
#include <string_view>
#include <vector>

#include "installer/cli/answer.hpp"
#include "installer/engine/engine.hpp"

namespace vokra_daxel {

// What a command works with: the open engine, every word (the command word first), the
// service base address exactly as it was chosen and the form its answer is printed in.
struct Invocation {
    Engine& engine;
    const std::vector<std::string>& words;
    const std::string& service;
    bool json = false;  // --json: only the answer's JSON form is printed
};

// One form of a command: the words it is called with, where an empty pattern word stands for
// any one word; with `more`, further words may follow. The first entry that fits wins, so a
// fixed word ("install" "all") comes before the open form ("install" P).
struct CommandEntry {
    std::vector<std::string_view> pattern;
    CommandResult (*run)(const Invocation& call);
    bool more = false;

    bool fits(const std::vector<std::string>& words) const;
};

// status, list, formats and formats W (commands_status.cpp).
std::vector<CommandEntry> status_commands();
// install P, install all, keep, update, remove, uninstall, setup and setup-machine
// (commands_products.cpp).
std::vector<CommandEntry> product_commands();
// feedback and feedback send (commands_feedback.cpp).
std::vector<CommandEntry> feedback_commands();

// Every command, in the order they are tried.
std::vector<CommandEntry> all_commands();

}  // namespace vokra_daxel

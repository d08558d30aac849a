/*
 * Matches words against one pattern and joins the table's parts (status, then products, then
 * feedback) in the order their entries are tried.
 */
#include "installer/cli/command_table.hpp"

namespace vokra_daxel {

bool CommandEntry::fits(const std::vector<std::string>& words) const {
    // Without more, "install a b" fails {"install", ""} on its length alone.
    if (words.size() < pattern.size() || (!more && words.size() > pattern.size())) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (!pattern[i].empty() && words[i] != pattern[i]) return false;
    return true;
}

std::vector<CommandEntry> all_commands() {
    std::vector<CommandEntry> table;
    for (auto part : {status_commands(), product_commands(), feedback_commands()})
        table.insert(table.end(), std::make_move_iterator(part.begin()),
                     std::make_move_iterator(part.end()));
    return table;
}

}  // namespace vokra_daxel

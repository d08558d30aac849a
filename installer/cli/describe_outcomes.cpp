/*
 * Turns each outcome into one line, chosen by which of its two versions are present and whether
 * they differ.
 */
#include "installer/cli/describe_outcomes.hpp"

#include "installer/cli/plain_text.hpp"

namespace vokra_daxel {

std::string describe_outcomes(const std::vector<Outcome>& outcomes) {
    std::string text;
    for (const Outcome& outcome : outcomes) {
        const std::string name = plain(outcome.name);
        const std::string from = outcome.from ? plain(*outcome.from) : "";
        const std::string to = outcome.to ? plain(*outcome.to) : "";
        if (!outcome.from && outcome.to) {
            text += name + " " + to + ": installed\n";
        } else if (outcome.from && !outcome.to) {
            text += name + " " + from + ": removed\n";
        } else if (outcome.from && outcome.to && *outcome.from != *outcome.to) {
            text += name + " " + from + " → " + to + "\n";
        } else if (outcome.from && outcome.to) {
            text += name + " " + from + ": installed again\n";
        }
    }
    // This also happens for an empty list or one holding only outcomes without versions.
    if (text.empty()) text = "nothing to do\n";
    return text;
}

}  // namespace vokra_daxel

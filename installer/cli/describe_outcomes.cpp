#include "installer/cli/describe_outcomes.hpp"

namespace vokra_daxel {

std::string describe_outcomes(const std::vector<Outcome>& outcomes) {
    std::string text;
    for (const Outcome& outcome : outcomes) {
        if (!outcome.from && outcome.to) {
            text += outcome.name + " " + *outcome.to + ": installed\n";
        } else if (outcome.from && !outcome.to) {
            text += outcome.name + " " + *outcome.from + ": removed\n";
        } else if (outcome.from && outcome.to && *outcome.from != *outcome.to) {
            text += outcome.name + " " + *outcome.from + " → " + *outcome.to + "\n";
        } else if (outcome.from && outcome.to) {
            text += outcome.name + " " + *outcome.from + ": installed again\n";
        }
    }
    if (text.empty()) text = "nothing to do\n";
    return text;
}

}  // namespace vokra_daxel

#pragma once
// The one plain-text form of the changes an operation made.

#include <string>
#include <vector>

#include "installer/engine/outcome.hpp"

namespace vokra_daxel {

// One line per outcome: "{name} {to}: installed", "{name} {from}: removed", "{name} {from} → {to}"
// or "{name} {version}: installed again"; an outcome with neither version gives no line, and
// when no line was written the text is "nothing to do".
std::string describe_outcomes(const std::vector<Outcome>& outcomes);

}  // namespace vokra_daxel

#pragma once
// Plug-in formats as people read them.

#include <string>
#include <vector>

#include "installer/engine/format.hpp"

namespace vokra_daxel {

// The shown names joined with " and ", in the list's order ("CLAP and VST3"); empty for none.
std::string format_names(const std::vector<Format>& formats);

}  // namespace vokra_daxel

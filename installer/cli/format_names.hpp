#pragma once
// Plug-in formats as people read them, and whether a choice of formats adds one.

#include <string>
#include <vector>

#include "installer/engine/engine.hpp"
#include "installer/engine/format.hpp"

namespace vokra_daxel {

// The shown names joined with " and ", in the list's order ("CLAP and VST3"); empty for none.
std::string format_names(const std::vector<Format>& formats);

// Whether the chosen formats add one to the choice stored in the state; false when no choice is
// stored (both formats are in effect then).
bool adds_format(const std::vector<Format>& chosen, const Engine& engine);

// The formats' JSON texts as a JSON array ("clap", "vst3").
nlohmann::json formats_json(const std::vector<Format>& formats);

}  // namespace vokra_daxel

#pragma once
// Which parts of a split build the engine fetches; for the engine's own files only.

#include <vector>

#include "index/index.hpp"
#include "installer/engine/format.hpp"

namespace vokra_daxel {

// Whether a part of a split build is fetched for the formats: a part without a format belongs
// to all, "clap" and "vst3" to theirs, any other word to none.
bool part_belongs(const vokra_daxel_index::Part& part, const std::vector<Format>& formats);

}  // namespace vokra_daxel

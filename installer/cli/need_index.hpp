#pragma once
// The rule by which a command insists on a fresh product index.

#include "installer/engine/engine.hpp"

namespace vokra_daxel {

// Refreshes the index. The refresh's error is the result; an offline refresh is
// Error::Unreachable with its reason when the engine holds no index, else no error.
Result<void> need_index(Engine& engine);

}  // namespace vokra_daxel

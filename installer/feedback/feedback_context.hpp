#pragma once
// What a feedback message tells the maker about this computer: the program, the plug-in formats
// in effect and the installed products.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "installer/engine/engine.hpp"
#include "installer/engine/format.hpp"
#include "installer/engine/state.hpp"
#include "protocol/feedback.hpp"

namespace vokra_daxel::feedback {

// One entry {id, version} per installed product, in product id order.
std::vector<vokra_daxel_protocol::feedback::InstalledProduct> installed_list(
    const std::map<std::string, Installed>& installed);

// The program's version, platform and system, the shown names of the given formats in the given
// order, the state's installed products and the last problem shown, if any.
vokra_daxel_protocol::feedback::Context context_of(const State& state,
                                                   std::span<const Format> formats,
                                                   const std::optional<std::string>& last_problem);
// The same for the engine's state.
vokra_daxel_protocol::feedback::Context context_of(const Engine& engine,
                                                   std::span<const Format> formats,
                                                   const std::optional<std::string>& last_problem);

}  // namespace vokra_daxel::feedback

/*
 * Builds the context sent with a feedback message. It combines the program's version, platform and
 * system constants, the shown names of the chosen formats and the installed products with their
 * versions. The engine overload forwards the engine's state.
 */
#include "installer/feedback/feedback_context.hpp"

#include "installer/core/constants.hpp"

namespace vokra_daxel::feedback {

namespace records = vokra_daxel_protocol::feedback;

std::vector<records::InstalledProduct> installed_list(
    const std::map<std::string, Installed>& installed) {
    std::vector<records::InstalledProduct> list;
    list.reserve(installed.size());
    // A std::map is iterated in key order, so the list comes out in product id order.
    for (const auto& [id, product] : installed) list.push_back({id, product.version});
    return list;
}

records::Context context_of(const State& state, std::span<const Format> formats,
                            const std::optional<std::string>& last_problem) {
    records::Context context;
    context.daxel_version = program_version;
    context.platform = program_platform;
    context.os = system_name;
    // Keeps the caller's format order and any duplicates as given.
    for (const Format format : formats) context.formats.emplace_back(format.shown_name());
    context.installed = installed_list(state.installed);
    context.last_problem = last_problem;
    return context;
}

records::Context context_of(const Engine& engine, std::span<const Format> formats,
                            const std::optional<std::string>& last_problem) {
    return context_of(engine.state, formats, last_problem);
}

}  // namespace vokra_daxel::feedback

/*
 * Refreshes the index and reports it with the program's version, platform, installation
 * identifier, installed products, formats in effect and places; a failed refresh fails the whole
 * status.
 */
#include "installer/core/constants.hpp"
#include "installer/engine/engine.hpp"

namespace vokra_daxel {

Result<Status> Engine::status() {
    TRY_ASSIGN(IndexStatus refreshed, refresh());
    return Status{
        .version = program_version,
        .platform = program_platform,
        .index = std::move(refreshed),
        .install_id = state.install_id,
        .installed = state.installed,
        .formats = formats_in_effect(),
        .missing = {},
        .places = places,
    };
}

}  // namespace vokra_daxel

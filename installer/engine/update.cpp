/*
 * Updates installed products. update_all installs the newest version of each product whose row
 * shows an update and stops at the first failure. update_everything runs that and then, when a
 * program path is given, also updates the program itself.
 */
#include "installer/engine/engine.hpp"
#include "installer/setup/setup.hpp"

namespace vokra_daxel {

Result<std::vector<Outcome>> Engine::update_all() {
    if (!index) return std::unexpected(Error{Error::NoIndex{}});
    std::vector<std::string> ids;
    for (const Row& row : collect_rows(*this))
        if (row.state == RowState::UpdateAvailable) ids.push_back(row.id);
    std::vector<Outcome> outcomes;
    // TRY_ASSIGN returns at the first failure, so the outcomes of earlier updates are dropped from
    // the result although those installs stay done.
    for (const std::string& id : ids) {
        TRY_ASSIGN(const vokra_daxel_index::Product* product, find_by_id(id));
        TRY_ASSIGN(Outcome outcome, install_product(*product, std::nullopt));
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

Result<std::vector<Outcome>> Engine::update_everything(
    const std::optional<std::filesystem::path>& program) {
    TRY_ASSIGN(std::vector<Outcome> outcomes, update_all());
    if (program) {
        TRY_ASSIGN(std::optional<Outcome> own, update_self(*program));
        if (own) outcomes.push_back(std::move(*own));
    }
    return outcomes;
}

Result<std::vector<Outcome>> Engine::update_everything() {
    return update_everything(setup::program_to_update());
}

}  // namespace vokra_daxel

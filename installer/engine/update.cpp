#include "installer/engine/engine.hpp"

namespace vokra_daxel {

Result<std::vector<Outcome>> Engine::update_all() {
    if (!index) return std::unexpected(Error{Error::NoIndex{}});
    std::vector<std::string> ids;
    for (const Row& row : collect_rows(*this))
        if (row.state == RowState::UpdateAvailable) ids.push_back(row.id);
    std::vector<Outcome> outcomes;
    for (const std::string& id : ids) {
        TRY_ASSIGN(Outcome outcome, install(id, std::nullopt));
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

}  // namespace vokra_daxel

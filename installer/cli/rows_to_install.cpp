/*
 * Keeps the ids of rows whose state is Available or UpdateAvailable, in the rows' order, and skips
 * rows in every other state.
 */
#include "installer/cli/rows_to_install.hpp"

namespace vokra_daxel {

std::vector<std::string> rows_to_install(const std::vector<Row>& rows) {
    std::vector<std::string> ids;
    for (const Row& row : rows)
        if (row.state == RowState::UpdateAvailable || row.state == RowState::Available)
            ids.push_back(row.id);
    return ids;
}

}  // namespace vokra_daxel

#pragma once
// Which listed products installing everything touches.

#include <string>
#include <vector>

#include "installer/engine/row.hpp"

namespace vokra_daxel {

// The ids of the rows with an update available or available to install, in the rows' order;
// kept, up-to-date and unavailable products are left alone.
std::vector<std::string> rows_to_install(const std::vector<Row>& rows);

}  // namespace vokra_daxel

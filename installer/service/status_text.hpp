#pragma once
// How an HTTP status shows in error texts.

#include <string>

namespace vokra_daxel {

// The status as its number, a space and its standard reason phrase ("404 Not Found"); a number
// without a standard phrase shows "<unknown status code>" after the space.
std::string status_text(long status);

}  // namespace vokra_daxel

/*
 * Joins the formats' shown names with " and ", adding the separator only before the second and
 * later names.
 */
#include "installer/cli/format_names.hpp"

namespace vokra_daxel {

std::string format_names(const std::vector<Format>& formats) {
    std::string names;
    for (const Format format : formats) {
        if (!names.empty()) names += " and ";
        names += format.shown_name();
    }
    return names;
}

}  // namespace vokra_daxel

/*
 * Gives each Kind its JSON text, the reverse of kind_from_json.
 */
#include "index/index.hpp"

namespace vokra_daxel_index {

std::string_view to_json(Kind kind) {
    switch (kind) {
        case Kind::Plugin: return "plugin";
        case Kind::App: return "app";
        case Kind::Tool: return "tool";
        case Kind::Content: return "content";
        case Kind::Daxel: return "daxel";
        // Other, and any value outside the enumerators, both write "other".
        case Kind::Other: break;
    }
    return "other";
}

}  // namespace vokra_daxel_index

#include "installer/cli/need_index.hpp"

namespace vokra_daxel {

Result<void> need_index(Engine& engine) {
    TRY_ASSIGN(const IndexStatus status, engine.refresh());
    if (status.offline && !engine.index)
        return std::unexpected(Error{Error::Unreachable{*status.offline}});
    return {};
}

}  // namespace vokra_daxel

// The window's entry for a build without a window: it can never open.

#include "installer/cli/window.hpp"
#include "installer/cli/write_all.hpp"

namespace vokra_daxel {

std::uint8_t run_window(const std::string&, bool) {
    write_all(2, window_failure_line("this build has no window"));
    return 1;
}

}  // namespace vokra_daxel

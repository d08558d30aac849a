// The window's entry for a build without a window: it can never open.

#include "installer/cli/window.hpp"
#include "installer/files/descriptor.hpp"

namespace vokra_daxel {

std::uint8_t run_window(const std::string&, bool) {
    const std::string line = window_failure_line("this build has no window");
    (void)write_all(2, line.data(), line.size());
    return 1;
}

}  // namespace vokra_daxel

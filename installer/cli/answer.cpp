/*
 * Holds the usage text and picks the text a failed command reports.
 */
#include "installer/cli/answer.hpp"

namespace vokra_daxel {

const std::string_view usage_text =
    "usage: vokra-daxel [--json] [--service <url>] <command>\n"
    "  status | list | install <product>|all | keep <product> <version>\n"
    "  update | remove <product> | formats [clap|vst3|both] | setup | uninstall\n"
    "  feedback | feedback send [--about <product>|daxel] [--thread <n>] [--name …] [--email …] "
    "<text>\n"
    "  (no command: set up, install and update everything)";

std::string CliError::message() const {
    // Only a Failed case carries an error; the one other case, Usage, always gives the usage text,
    // whatever command was tried.
    if (const auto* failed = std::get_if<Failed>(&value)) return failed->error.text();
    return std::string(usage_text);
}

}  // namespace vokra_daxel

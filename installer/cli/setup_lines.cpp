/*
 * Runs the user set-up and turns the executable path it gives into a single display line.
 * joined_lines puts a line feed between lines and one after the last, so no lines give just "\n".
 */
#include "installer/cli/setup_lines.hpp"

#include "installer/setup/setup.hpp"

namespace vokra_daxel {

Result<std::vector<std::string>> setup_lines() {
    TRY_ASSIGN(const std::filesystem::path executable, setup::setup_user());
    return std::vector<std::string>{"Vokra Daxel is in " + display(executable)};
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
    return text + "\n";
}

}  // namespace vokra_daxel

#pragma once
// The text of setting the program up, shared by the setup command and the window.

#include <string>
#include <vector>

#include "installer/core/error.hpp"

namespace vokra_daxel {

// Sets the program up in the user's Applications folder and gives the one line
// "Vokra Daxel is in {executable}" naming the executable to run; the set-up error unchanged.
Result<std::vector<std::string>> setup_lines();

// The lines joined with line feeds, plus a final one: the text answer of the set-up commands.
std::string joined_lines(const std::vector<std::string>& lines);

}  // namespace vokra_daxel

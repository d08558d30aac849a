#pragma once
// The window's entry, which the program start calls when no command is given. The window's
// library defines it (installer/gui/run_window.cpp); the program links that library, the command
// line never includes the window.

#include <cstdint>
#include <string>
#include <string_view>

namespace vokra_daxel {

// Opens the window against the service and runs it until it closes; gives the exit status.
// When it can't open, writes the window's failure line to standard error and gives 1.
std::uint8_t run_window(const std::string& service, bool remove_at_start);

// "vokra-daxel: the window can't open ({reason}); the commands still work: vokra-daxel --help"
// and a line feed.
inline std::string window_failure_line(std::string_view reason) {
    return "vokra-daxel: the window can't open (" + std::string(reason) +
           "); the commands still work: vokra-daxel --help\n";
}

}  // namespace vokra_daxel

#pragma once
// The program's start: options, the service address, the after-update step, and the choice
// between one command and the window; then the answer on the standard streams.

#include <cstdint>
#include <string>
#include <vector>

#include "installer/cli/answer.hpp"

namespace vokra_daxel {

// What the program writes after a command, where, and the exit status.
struct Printed {
    int stream = 1;  // 1: standard output, 2: standard error
    std::string bytes;
    std::uint8_t status = 0;
    std::string notice = {};  // for standard error after the bytes; "" for none
};

// The output form of a command's result: the text or the pretty JSON value on standard output
// (0), or the error line on standard error; with --json the error is a compact {"error": …}
// on standard output (1). An answer's notice goes to standard error in both forms.
Printed render(CommandResult result, bool json);

// Runs the program on its arguments (without the program's own path) and gives the exit
// status. Writes to the standard streams; a stream that can't be written is no crash.
std::uint8_t run(std::vector<std::string> arguments);

// `run` on the process's arguments.
std::uint8_t run(int argc, char** argv);

}  // namespace vokra_daxel

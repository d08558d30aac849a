#include "installer/cli/run.hpp"

#include <csignal>

#include "base/utf8.hpp"
#include "installer/cli/run_command.hpp"
#include "installer/cli/service_address.hpp"
#include "installer/cli/take_option.hpp"
#include "installer/cli/window.hpp"
#include "installer/files/descriptor.hpp"
#include "installer/setup/setup.hpp"

namespace vokra_daxel {

std::uint8_t run(std::vector<std::string> arguments) {
    // A closed standard stream must end in a failed write, not in the pipe signal.
    std::signal(SIGPIPE, SIG_IGN);

    const bool json = std::erase(arguments, std::string("--json")) > 0;
    std::optional<std::string> service = take_option(arguments, "--service");
    if (service && !vokra_daxel_base::utf8::valid(*service)) {
        // An address that is not UTF-8 can't be used: it stays among the words, where it makes
        // the usage error.
        arguments.push_back(std::move(*service));
        service.reset();
    }
    const std::string address = service_address(std::move(service));

    setup::after_update();

    if (arguments.empty() && !json) return run_window(address, false);

    // The engine is gone once the command has run: the home folder is free again before
    // anything is printed, however slowly the answer is read.
    const Printed printed = render(run_command(arguments, address, json), json);
    if (!write_all(printed.stream, printed.bytes.data(), printed.bytes.size())) return 1;
    // The answer stands whether or not its notice could be written.
    if (!printed.notice.empty()) (void)write_all(2, printed.notice.data(), printed.notice.size());
    return printed.status;
}

std::uint8_t run(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return run(std::move(arguments));
}

}  // namespace vokra_daxel

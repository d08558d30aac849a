#include "installer/cli/run.hpp"

#include <csignal>
#include <new>
#include <string_view>

#include "base/utf8.hpp"
#include "installer/cli/run_command.hpp"
#include "installer/cli/service_address.hpp"
#include "installer/cli/take_option.hpp"
#include "installer/cli/window.hpp"
#include "installer/files/descriptor.hpp"
#include "installer/setup/setup.hpp"

namespace vokra_daxel {

namespace {

// The failure of a command that ran out of memory, printed as any failure is; when even that
// needs more memory than there is, its fixed line is written at once and nothing follows.
Printed out_of_memory(bool json) {
    try {
        return render(std::unexpected(CliError(Error{Error::OutOfMemory{}})), json);
    } catch (const std::bad_alloc&) {
        const std::string_view line =
            json ? "{\"error\":\"out of memory\"}\n" : "vokra-daxel: out of memory\n";
        (void)write_all(json ? 1 : 2, line.data(), line.size());
        Printed printed;
        printed.status = 1;
        return printed;
    }
}

}  // namespace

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
    // anything is printed, however slowly the answer is read. Memory that runs out anywhere in
    // the command ends it as any other failure; what it wrote is as durable as after a crash.
    Printed printed;
    try {
        printed = render(run_command(arguments, address, json), json);
    } catch (const std::bad_alloc&) {
        printed = out_of_memory(json);
    }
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

// Serves a folder on 127.0.0.1 until interrupted, for trying the client by hand.
//
//   test-service [--port N] [--tls CERTIFICATE KEY] FOLDER
//
// Prints the base address on the first line of its output.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tools/test-service/stop_signals.hpp"
#include "tools/test-service/test_service.hpp"

int main(int argc, char** argv) {
    using namespace vokra_daxel_test_service;
    ServiceOptions options;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--port" && i + 1 < argc) {
            options.port = std::atoi(argv[++i]);
        } else if (word == "--tls" && i + 2 < argc) {
            options.tls = TlsFiles{argv[i + 1], argv[i + 2]};
            i += 2;
        } else if (folder.empty() && !word.starts_with("--")) {
            folder = word;
        } else {
            folder.clear();
            break;
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: test-service [--port N] [--tls CERTIFICATE KEY] FOLDER\n");
        return 2;
    }

    const vokra_daxel_test_service::StopSignals stop;
    try {
        TestService service(options);
        service.serve_folder(folder);
        std::printf("%s\n", service.base().c_str());
        std::fflush(stdout);
        stop.wait();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "test-service: %s\n", error.what());
        return 1;
    }
    return 0;
}

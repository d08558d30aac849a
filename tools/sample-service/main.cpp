// sample-service: the maker's service in miniature on 127.0.0.1, for the demo and for tests
// that run the program as a whole. Serves the sample catalogue and the feedback endpoints until
// SIGINT or SIGTERM; prints its base address ("http://127.0.0.1:PORT/") as the first line.
//
//   sample-service [--port N] [--catalogue FOLDER] [--auto-reply TEXT] [--limit N]
//                  [--withdrawn INSTALL_ID]... [--fault PATH STATUS]... [--clock SECONDS]
//
// The maker replies with POST maker/reply {"thread": N, "text": "..."} (see sample_service.hpp).

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tools/sample-service/sample_service.hpp"
#include "tools/test-service/stop_signals.hpp"

namespace {

constexpr const char* usage =
    "usage: sample-service [--port N] [--catalogue FOLDER] [--auto-reply TEXT] [--limit N]\n"
    "                      [--withdrawn INSTALL_ID]... [--fault PATH STATUS]... [--clock SECONDS]\n"
    "  --port N          listen on this port (default: a free one)\n"
    "  --catalogue DIR   serve this folder (default: the build's sample catalogue)\n"
    "  --auto-reply TEXT the maker answers every new message with TEXT\n"
    "  --limit N         at most N messages a minute from one installation (default 10)\n"
    "  --withdrawn ID    refuse this installation's feedback with 403\n"
    "  --fault PATH N    answer PATH with an HTML error page of status N\n"
    "  --clock SECONDS   date every thread and message at SECONDS since 1970 (may be negative)\n";

std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// A signed 64-bit decimal number.
std::optional<std::int64_t> seconds(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The options, or nothing when the words are not understood.
std::optional<vokra_daxel_sample_service::SampleServiceOptions> parse(int argc, char** argv) {
    vokra_daxel_sample_service::SampleServiceOptions options;
    options.catalogue = SAMPLE_CATALOGUE;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        const int left = argc - i - 1;
        if (word == "--port" && left >= 1) {
            const auto port = number(argv[++i]);
            if (!port || *port > 65535) return std::nullopt;
            options.port = *port;
        } else if (word == "--catalogue" && left >= 1) {
            options.catalogue = argv[++i];
        } else if (word == "--auto-reply" && left >= 1) {
            options.rules.auto_reply = argv[++i];
        } else if (word == "--limit" && left >= 1) {
            const auto limit = number(argv[++i]);
            if (!limit) return std::nullopt;
            options.rules.limit = static_cast<std::size_t>(*limit);
        } else if (word == "--withdrawn" && left >= 1) {
            options.withdrawn.emplace_back(argv[++i]);
        } else if (word == "--clock" && left >= 1) {
            const auto now = seconds(argv[++i]);
            if (!now) return std::nullopt;
            options.clock = [at = *now] { return at; };
        } else if (word == "--fault" && left >= 2) {
            const auto status = number(argv[i + 2]);
            if (!status) return std::nullopt;
            options.faults.push_back({argv[i + 1], *status});
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(options->catalogue, error)) {
        std::fprintf(stderr, "sample-service: no catalogue folder at %s\n",
                     options->catalogue.string().c_str());
        return 1;
    }

    const vokra_daxel_test_service::StopSignals stop;
    try {
        vokra_daxel_sample_service::SampleService service(*options);
        std::printf("%s\n", service.base().c_str());
        std::fflush(stdout);
        stop.wait();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "sample-service: %s\n", failure.what());
        return 1;
    }
    return 0;
}

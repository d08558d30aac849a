#pragma once
// Deflate data inflated with ISA-L: the gzip stream of a tar.gz (members one after another, each
// header parsed and trailer checked) and the raw deflate data of a zip entry (with its CRC-32).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vokra_daxel {

class Inflater {
public:
    enum class Wrapper {
        Gzip,  // gzip members, each with its header and trailer
        Raw,   // one raw deflate stream, its CRC-32 computed as it inflates
    };

    // What one step gave: input bytes used, output bytes made, and whether the stream ended
    // (for gzip: a member ended; more members may follow).
    struct Step {
        std::size_t used = 0;
        std::size_t made = 0;
        bool ended = false;
    };

    explicit Inflater(Wrapper wrapper);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates from `in` into `out` as far as either allows. An empty text on success, else the
    // failure in zlib's words ("incorrect header check", "incorrect data check",
    // "invalid block type", ...). After a failure the inflater is spent.
    std::string step(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, Step& step);

    // Starts over for the next gzip member.
    void restart();

    // The CRC-32 of everything made since the start (raw data).
    std::uint32_t crc32() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    Wrapper wrapper_;
};

}  // namespace vokra_daxel

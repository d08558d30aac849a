#pragma once
// A readable stream of an answer's body, and reading one whole within a limit.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace vokra_daxel {

// Why a body could not be read further: the connection broke, the transfer stalled, the gzip
// data was damaged, or the body was longer than the reader accepts.
struct ReadError {
    std::string text;
};

// The body of one answer, read in order. The owner may read it on any thread it hands it to.
class Body {
public:
    virtual ~Body() = default;

    // Reads up to out.size() bytes into out and gives their number; 0 means the body has ended.
    virtual std::expected<std::size_t, ReadError> read(std::span<char> out) = 0;

    // The length the answer announced for its body, when it did: a hint for making room, never
    // trusted as the length.
    virtual std::optional<std::size_t> size_hint() const { return std::nullopt; }
};

// Reads the rest of the body into memory. Fails as soon as more than limit bytes have arrived,
// without reading further.
std::expected<std::string, ReadError> read_all(Body& body, std::size_t limit);

}  // namespace vokra_daxel

/*
 * Wraps ISA-L's inflater in a step interface. The constructor and restart() set up ISA-L for gzip
 * members or for raw deflate. Each step() hands ISA-L as much of the caller's input and output as
 * its 32-bit counters take, then reports the bytes used and made and adds the bytes made to a
 * running CRC-32 for raw data. The first failure is kept as text, so every later step returns it
 * again without calling ISA-L.
 */
#include "installer/archive/inflate.hpp"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>

namespace vokra_daxel {

struct Inflater::State {
    inflate_state isal{};
    std::uint32_t crc = 0;
    std::string failure;  // once failed, every later step gives the same text
};

namespace {

// ISA-L's failures in the words zlib uses for the same faults, so that the texts stay familiar.
std::string failure_text(int code) {
    switch (code) {
        case ISAL_INVALID_WRAPPER: return "incorrect header check";
        case ISAL_UNSUPPORTED_METHOD: return "unknown compression method";
        case ISAL_INCORRECT_CHECKSUM: return "incorrect data check";
        case ISAL_INVALID_BLOCK: return "invalid block type";
        case ISAL_INVALID_SYMBOL: return "invalid literal/length code";
        case ISAL_INVALID_LOOKBACK: return "invalid distance too far back";
        case ISAL_NEED_DICT: return "need dictionary";
        default: return "invalid deflate data";
    }
}

}  // namespace

Inflater::Inflater(Wrapper wrapper) : state_(std::make_unique<State>()), wrapper_(wrapper) {
    restart();
}

Inflater::~Inflater() = default;

void Inflater::restart() {
    state_->failure.clear();
    isal_inflate_init(&state_->isal);
    // With ISAL_GZIP, ISA-L itself parses each member's header and checks its trailer.
    // ISAL_DEFLATE takes bare deflate blocks, and step() computes their CRC-32 itself.
    state_->isal.crc_flag = wrapper_ == Wrapper::Gzip ? ISAL_GZIP : ISAL_DEFLATE;
}

std::string Inflater::step(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                           Step& result) {
    inflate_state& s = state_->isal;
    result = {};
    if (!state_->failure.empty()) return state_->failure;
    // A finished stream is not inflated further: each call reports ended until restart() resets
    // the state for the next gzip member.
    if (s.block_state == ISAL_BLOCK_FINISH) {
        result.ended = true;
        return {};
    }
    // ISA-L counts in 32 bits: hand it at most 1 GiB at a time.
    constexpr std::size_t most = std::size_t{1} << 30;
    s.next_in = const_cast<std::uint8_t*>(in.data());
    // A 3 GiB input, for example, is taken at most 1 GiB per step; the caller passes the rest
    // again after reading `used`.
    s.avail_in = static_cast<std::uint32_t>(std::min(in.size(), most));
    s.next_out = out.data();
    s.avail_out = static_cast<std::uint32_t>(std::min(out.size(), most));
    const std::uint32_t given_in = s.avail_in;
    const std::uint32_t given_out = s.avail_out;
    const int code = isal_inflate(&s);
    result.used = given_in - s.avail_in;
    result.made = given_out - s.avail_out;
    if (wrapper_ == Wrapper::Raw && result.made > 0)
        state_->crc = crc32_gzip_refl(state_->crc, out.data(), result.made);
    if (code < 0) {
        state_->failure = failure_text(code);
        return state_->failure;
    }
    result.ended = s.block_state == ISAL_BLOCK_FINISH;
    return {};
}

std::uint32_t Inflater::crc32() const { return state_->crc; }

}  // namespace vokra_daxel

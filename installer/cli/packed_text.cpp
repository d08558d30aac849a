/*
 * Appended bytes gather in `pending_` and, each time they reach 1 MiB, are deflated at the fastest
 * level onto the end of `packed_`; `size_` counts every byte appended, so the length is known
 * without inflating. Unpacking finishes the deflate stream, drops it, and inflates everything into
 * one string sized from `size_` up front, so the text is never grown in pieces. A copy duplicates
 * the live deflate state through deflateCopy, so the copy can go on appending by itself, while a
 * moved-from object holds no stream at all.
 */
#include "installer/cli/packed_text.hpp"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace vokra_daxel {

namespace {
// Bytes gathered before they are deflated, and the room deflated bytes are made in.
constexpr std::size_t pending_bound = 1024 * 1024;
// Each deflate call writes into a fresh 256 KiB tail of `packed_`, which is then trimmed to what
// deflate actually produced.
constexpr std::size_t room = 256 * 1024;
}  // namespace

struct PackedText::Stream {
    z_stream z{};
    Stream() {
        // A failed initialisation is reported as std::bad_alloc, the one exception the header says
        // append can throw.
        if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) throw std::bad_alloc();
    }
    Stream(const Stream& other) {
        if (deflateCopy(&z, const_cast<z_stream*>(&other.z)) != Z_OK) throw std::bad_alloc();
    }
    Stream& operator=(const Stream&) = delete;
    ~Stream() { deflateEnd(&z); }
};

PackedText::PackedText() : stream_(std::make_unique<Stream>()) {}
PackedText::~PackedText() = default;
PackedText::PackedText(const PackedText& other)
    : stream_(other.stream_ ? std::make_unique<Stream>(*other.stream_) : nullptr),
      pending_(other.pending_),
      packed_(other.packed_),
      size_(other.size_) {}
PackedText& PackedText::operator=(const PackedText& other) {
    // Built as a temporary first and then moved in, so a deflateCopy that throws leaves *this
    // unchanged.
    if (this != &other) *this = PackedText(other);
    return *this;
}
PackedText::PackedText(PackedText&& other) noexcept = default;
PackedText& PackedText::operator=(PackedText&& other) noexcept = default;

void PackedText::append(std::string_view bytes) {
    pending_.append(bytes);
    size_ += bytes.size();
    if (pending_.size() >= pending_bound) pack(false);
}

void PackedText::pack(bool last) {
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(pending_.data());
    z.avail_in = static_cast<uInt>(pending_.size());
    int status = Z_OK;
    do {
        const std::size_t had = packed_.size();
        packed_.resize(had + room);
        z.next_out = reinterpret_cast<Bytef*>(packed_.data() + had);
        z.avail_out = static_cast<uInt>(room);
        status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        packed_.resize(had + room - z.avail_out);
    } while (last ? status != Z_STREAM_END : z.avail_in > 0);
    pending_.clear();
    if (last) {
        pending_.shrink_to_fit();
        packed_.shrink_to_fit();
    }
}

std::string PackedText::unpack(std::size_t spare) && {
    pack(true);
    stream_.reset();
    std::string text;
    text.reserve(size_ + spare);
    text.resize(size_);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
    z.next_in = reinterpret_cast<Bytef*>(packed_.data());
    z.avail_in = static_cast<uInt>(packed_.size());
    // Its own deflated bytes, whole, come out as they went in: the only failure is memory.
    int status = Z_OK;
    for (std::size_t made = 0; status == Z_OK;) {
        // Each part is at most 256 KiB × 4096 = 1 GiB, so avail_out fits a uInt even when the
        // whole text is longer than 4 GiB.
        const std::size_t part = std::min(text.size() - made, room * 4096);
        z.next_out = reinterpret_cast<Bytef*>(text.data() + made);
        z.avail_out = static_cast<uInt>(part);
        status = inflate(&z, Z_NO_FLUSH);
        made += part - z.avail_out;
        // A Z_BUF_ERROR while the text is not yet full only keeps the loop going; once the text is
        // full it ends the loop, and the check below throws for any status but Z_STREAM_END.
        if (status == Z_BUF_ERROR && made < text.size()) status = Z_OK;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) throw std::bad_alloc();
    return text;
}

}  // namespace vokra_daxel

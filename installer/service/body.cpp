#include "installer/service/body.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace vokra_daxel {

namespace {

// The first room of an answer whose length is not known.
constexpr std::size_t first_room = 64 * 1024;
// The most room made ready for writing ahead of the bytes that arrived; rooms smaller than this
// are left to fault as they fill.
constexpr std::size_t ready_ahead = 4 * 1024 * 1024;

// Has the kernel make the pages of [from, to) ready for writing in one call, instead of one
// fault per page as the bytes arrive; rooms are never made ready beyond what may be written.
// A kernel that can't do it leaves the pages to fault as before.
void make_ready(char* from, char* to) {
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) & ~(page - 1);
    if (end <= first) return;
#ifdef MADV_POPULATE_WRITE
    (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
}

// Makes `whole` `size` bytes long, keeping its bytes; what is added is room not yet written,
// which costs address space until bytes arrive in it.
void make_room(std::string& whole, std::size_t size) {
    whole.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
}

}  // namespace

std::expected<std::string, ReadError> read_all(Body& body, std::size_t limit) {
    // The bytes are read straight into their place in the text. Room for one byte past the
    // limit tells an answer of exactly `limit` bytes from a longer one.
    //
    // An exact announced length gives the whole room at once. Otherwise the answer starts in a
    // small room and, once that is full, moves once into room for the whole limit: room that
    // is made without being written costs address space, not memory, so the memory held never
    // exceeds what arrived plus a small constant (growing by doubling would hold the old room
    // and the new one, and a text's own growth may double past the limit).
    const std::size_t most = limit + 1;
    const auto hint = body.size_hint();
    std::string whole;
    make_room(whole, hint && *hint < limit ? *hint + 1 : std::min(first_room, most));
    std::size_t filled = 0;
    std::size_t ready = 0;  // the room up to here is made ready for writing
    while (true) {
        if (filled == whole.size()) {
            make_room(whole, most);
            ready = filled;
        }
        // A large room is made ready a piece at a time, and each read is given only room made
        // ready, never more. A piece is as large as what arrived so far, from 256 KiB to 4 MiB:
        // a short answer in a large room makes little of it ready.
        std::size_t end = whole.size();
        if (end >= ready_ahead) {
            if (ready <= filled) {
                const std::size_t ahead = std::min(ready_ahead, std::max(filled, 4 * first_room));
                const std::size_t to = std::min(end, filled + ahead);
                make_ready(whole.data() + filled, whole.data() + to);
                ready = to;
            }
            end = ready;
        }
        const auto count = body.read(std::span(whole.data() + filled, end - filled));
        if (!count) return std::unexpected(count.error());
        if (*count == 0) break;
        filled += *count;
        if (filled > limit)
            return std::unexpected(
                ReadError{"the answer is longer than " + std::to_string(limit) + " bytes"});
    }
    whole.resize(filled);
    return whole;
}

}  // namespace vokra_daxel

/*
 * Replaces the global operator new and delete (plain, array and nothrow forms) with versions over
 * malloc and free that keep two process-wide counters. Each successful allocation adds one request
 * and the block's usable size, and each free subtracts that usable size. Relaxed atomics are used
 * because the counters order nothing else.
 */
#include "tools/testkit/counted_memory.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace vokra_daxel_testkit {

namespace {
std::atomic<std::uint64_t> requests{0};
std::atomic<std::int64_t> held{0};
}  // namespace

std::uint64_t memory_requests() { return requests.load(); }

std::int64_t memory_held() { return held.load(); }

void* counted_alloc(std::size_t size) {
    // A zero-size request still gets a distinct block and counts as one request.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        requests.fetch_add(1, std::memory_order_relaxed);
        // The usable size may exceed the size asked for. Reading the same value again at free
        // keeps held balanced.
        held.fetch_add(static_cast<std::int64_t>(malloc_usable_size(block)),
                       std::memory_order_relaxed);
    }
    return block;
}

// Kept out of line, so that the compiler never sees free() meet a block from operator new.
[[gnu::noinline]] void counted_free(void* block) {
    // Deleting null changes no counter.
    if (block == nullptr) return;
    held.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}

}  // namespace vokra_daxel_testkit

using vokra_daxel_testkit::counted_alloc;
using vokra_daxel_testkit::counted_free;

void* operator new(std::size_t size) {
    if (void* block = counted_alloc(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted_alloc(size);
}
void operator delete(void* block) noexcept { counted_free(block); }
void operator delete[](void* block) noexcept { counted_free(block); }
// The sized forms ignore the size given, since held loses the usable size read from the block.
void operator delete(void* block, std::size_t) noexcept { counted_free(block); }
void operator delete[](void* block, std::size_t) noexcept { counted_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { counted_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { counted_free(block); }

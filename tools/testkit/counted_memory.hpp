#pragma once
// Counting a program's memory requests, for tests and measurements that show how many a piece of
// work makes. A program that calls any of these has its operator new and delete (the plain,
// array and nothrow forms) replaced by ones over malloc and free that count.

#include <cstddef>
#include <cstdint>

namespace vokra_daxel_testkit {

// The memory requests made so far, and the bytes that those not given back hold now.
std::uint64_t memory_requests();
std::int64_t memory_held();

// A block from malloc, counted as a request (none for a failed one), and its return; for another
// allocator to count through (Dear ImGui's).
void* counted_alloc(std::size_t size);
void counted_free(void* block);

}  // namespace vokra_daxel_testkit

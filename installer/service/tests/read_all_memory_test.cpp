// How much memory reading an answer whole holds: never much more than the limit, whatever the
// answer announces. The bytes each thread holds through operator new are counted here, for
// every test of this program.

#include <malloc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "installer/service/http.hpp"
#include "tools/test-service/test_service.hpp"

namespace {
thread_local std::int64_t held = 0;     // bytes this thread holds from operator new
thread_local std::int64_t highest = 0;  // the most it held since the last reset
}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    held += static_cast<std::int64_t>(malloc_usable_size(block));
    highest = std::max(highest, held);
    return block;
}
void operator delete(void* block) noexcept {
    if (block == nullptr) return;
    held -= static_cast<std::int64_t>(malloc_usable_size(block));
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace vokra_daxel {
namespace {
using namespace vokra_daxel_test_service;

// Gzip text that decodes to far more bytes than it announces.
std::string repetitive(std::size_t size) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; i += 61) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

TEST(ReadAllMemoryTest, HoldsAtMostTheLimitAndASmallConstantWhateverTheAnswerAnnounces) {
    constexpr std::size_t limit = 3'000'000;
    // What the reading thread may hold beyond the limit: the first small room and one piece of
    // the transfer.
    constexpr std::int64_t slack = 1024 * 1024;
    TestService service;
    service.answer("endless", Answer::endless_body());
    service.answer("endless-gzip", Answer::gzip(200, repetitive(4 * limit)));
    service.answer("over-long", Answer::generated(5 * limit));
    service.answer("at-limit", Answer::gzip(200, repetitive(limit)));
    const struct {
        const char* path;
        bool fits;
    } cases[] = {
        {"endless", false},
        {"endless-gzip", false},
        {"over-long", false},
        {"at-limit", true},
    };
    for (const auto& c : cases) {
        Http http(service.base());
        auto body = http.fetch(c.path);
        ASSERT_TRUE(body) << c.path << ": " << body.error().text();
        const std::int64_t before = held;
        highest = held;
        auto whole = read_all(**body, limit);
        EXPECT_LE(highest - before, static_cast<std::int64_t>(limit) + slack) << c.path;
        if (c.fits) {
            ASSERT_TRUE(whole) << c.path << ": " << whole.error().text;
            EXPECT_EQ(whole->size(), limit);
        } else {
            ASSERT_FALSE(whole) << c.path;
            EXPECT_EQ(whole.error().text, "the answer is longer than 3000000 bytes") << c.path;
        }
    }
}

TEST(ReadAllMemoryTest, AnEncodedAnswerAnnouncesNoLengthAndAPlainOneItsOwn) {
    TestService service;
    service.answer("plain", Answer::generated(300'000));
    service.answer("packed", Answer::gzip(200, repetitive(300'000)));
    Http http(service.base());
    auto plain = http.fetch("plain");
    auto packed = http.fetch("packed");
    ASSERT_TRUE(plain && packed);
    EXPECT_EQ((*plain)->size_hint(), std::optional<std::size_t>(300'000));
    EXPECT_EQ((*packed)->size_hint(), std::nullopt);
}

}  // namespace
}  // namespace vokra_daxel

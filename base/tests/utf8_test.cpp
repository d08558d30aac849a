#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vokra_daxel_base::utf8 {
namespace {

// Whether a text is UTF-8 does not depend on where a fault lies: at the start, inside or at the
// edge of an eight-byte run of ASCII, or at the end.
TEST(Utf8Test, ValidityHoldsWhereverTheFaultLies) {
    const struct {
        const char* name;
        std::string bytes;
        bool valid;
    } faults[] = {
        {"two-byte letter", "\xC3\xA9", true},
        {"three-byte sign", "\xE2\x86\x92", true},
        {"four-byte emoji", "\xF0\x9F\x8E\xB9", true},
        {"lone continuation", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"byte FF", "\xFF", false},
        {"two-byte cut short", "\xC3", false},
        {"four-byte cut short", "\xF0\x9F\x8E", false},
    };
    for (const auto& fault : faults) {
        for (const std::size_t before : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 31u}) {
            for (const std::size_t after : {0u, 1u, 8u, 20u}) {
                const std::string text =
                    std::string(before, 'a') + fault.bytes + std::string(after, 'z');
                EXPECT_EQ(valid(text), fault.valid)
                    << fault.name << " after " << before << " and before " << after << " bytes";
            }
        }
    }
    EXPECT_TRUE(valid(""));
    EXPECT_TRUE(valid(std::string(1000, 'x')));
    EXPECT_FALSE(valid(std::string(1000, 'x') + "\xC3\xA9\xC3"));
}

}  // namespace
}  // namespace vokra_daxel_base::utf8

/*
 * Checks that each alternative of Error renders its exact sentence, with any carried detail
 * appended after a colon or placed inside the sentence.
 */
#include "index/error.hpp"

#include <gtest/gtest.h>

namespace vokra_daxel_index {
namespace {

TEST(IndexErrorTest, EachCaseShowsItsText) {
    const struct {
        Error error;
        const char* text;
    } cases[] = {
        {{Error::SignatureUnreadable{"Invalid padding"}},
         "the index's signature can't be read: Invalid padding"},
        {{Error::Untrusted{}}, "the index is signed by a key this daxel does not trust"},
        {{Error::Mismatch{}}, "the index does not match its signature"},
        {{Error::Unreadable{"trailing characters at line 3 column 1"}},
         "the index can't be read: trailing characters at line 3 column 1"},
        {{Error::FormatUnsupported{2}}, "the index's format is 2; this daxel reads 1"},
        {{Error::Older{6, 7}}, "the index is older (6) than the last one accepted (7)"},
        {{Error::Invalid{"no products"}}, "the index is invalid: no products"},
    };
    // text() is compared whole, so any changed word, number or punctuation fails that case; in
    // Older{6, 7} the first number is the index's sequence and the second the last one accepted.
    for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

}  // namespace
}  // namespace vokra_daxel_index

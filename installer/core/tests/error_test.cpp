/*
 * Checks that each error case renders its expected English text, that an errno-based Io error
 * names the path and then the system message, and that display() replaces invalid UTF-8 with the
 * replacement mark. The ENOENT expectations depend on the system's strerror text and on ENOENT
 * being 2.
 */
#include "installer/core/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace vokra_daxel {
namespace {

// The Index case's text comes from the index library's own Error, and the Refused case shows only
// the refusal's message, never its reason.
TEST(InstallerErrorTest, EachCaseShowsItsText) {
    using vokra_daxel_protocol::Reason;
    const struct {
        Error error;
        const char* text;
    } cases[] = {
        {{Error::Unreachable{"connection refused"}},
         "the daxel's service can't be reached: connection refused"},
        {{Error::AnsweredWrongly{"http://127.0.0.1:1/index.sig: 404 Not Found"}},
         "the daxel's service answered wrongly: http://127.0.0.1:1/index.sig: 404 Not Found"},
        {{Error::Setup{"copying Vokra Daxel to /Applications/Vokra Daxel.app failed"}},
         "setting up: copying Vokra Daxel to /Applications/Vokra Daxel.app failed"},
        {{Error::Index{{vokra_daxel_index::Error::Untrusted{}}}},
         "the index is signed by a key this daxel does not trust"},
        {{Error::Io{"/tmp/x", SystemError::from_errno(ENOENT)}},
         "/tmp/x: No such file or directory (os error 2)"},
        {{Error::Io{"/tmp/y", SystemError::from_text("failed to write whole buffer")}},
         "/tmp/y: failed to write whole buffer"},
        {{Error::Refused{{Reason::TooMany, "Too many messages today. Try again tomorrow."}}},
         "Too many messages today. Try again tomorrow."},
        {{Error::NoProduct{"Basso"}}, "no product called Basso"},
        {{Error::NoProduct{"Basso (not installed)"}}, "no product called Basso (not installed)"},
        {{Error::NotOffered{"Basso 1.0 can't be downloaded again"}},
         "Basso 1.0 can't be downloaded again"},
        {{Error::Archive{"../evil points outside the archive"}},
         "the archive can't be unpacked: ../evil points outside the archive"},
        {{Error::NoIndex{}}, "the daxel has not read the index yet"},
        {{Error::NoFormats{}}, "choose CLAP, VST3 or both"},
    };
    // EXPECT rather than ASSERT, so every mismatching case is reported in one run.
    for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

// The stream only confirms that the path is absent. The error itself is built from ENOENT
// directly, not from the stream's errno.
TEST(InstallerErrorTest, MissingFileNamesPathAndSystemError) {
    const std::filesystem::path missing = "/nonexistent-vokra/state.json";
    std::ifstream in(missing);
    ASSERT_FALSE(in);
    EXPECT_EQ(io_error_at(missing, SystemError::from_errno(ENOENT)).text(),
              "/nonexistent-vokra/state.json: No such file or directory (os error 2)");
}

// "\xEF\xBF\xBD" is U+FFFD in UTF-8. Valid two-byte and four-byte sequences pass unchanged, while
// each invalid byte or cut-off sequence becomes one or more marks, as the inline notes show.
TEST(InstallerErrorTest, DisplayReplacesInvalidUtf8) {
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"plain/é", "plain/é"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC3", "\xEF\xBF\xBD"},  // cut-off sequence
        {"\xE2\x82"
         "x",
         "\xEF\xBF\xBD"
         "x"},  // one U+FFFD for the maximal subpart
        {"\xED\xA0\x80",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: three bytes, three marks
        {"\xF0\x9F\x8E\xB9", "\xF0\x9F\x8E\xB9"},
    };
    // Streaming the raw bytes names which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(display(std::filesystem::path(c.bytes)), c.shown) << c.bytes;
}

}  // namespace
}  // namespace vokra_daxel

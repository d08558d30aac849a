// The pieces of the command line that need no child process: options, outcome texts, output
// forms, the service address and the format helpers.

#include <gtest/gtest.h>

#include <cstdlib>

#include "installer/cli/command_table.hpp"
#include "installer/cli/describe_outcomes.hpp"
#include "installer/cli/format_names.hpp"
#include "installer/cli/json_forms.hpp"
#include "installer/cli/plain_text.hpp"
#include "installer/cli/run.hpp"
#include "installer/cli/service_address.hpp"
#include "installer/cli/take_option.hpp"
#include "tools/testkit/engine_fixture.hpp"

namespace vokra_daxel::testing {
namespace {

using Words = std::vector<std::string>;

// take_option removes the first copy of the option and the word after it, even when that word
// looks like another option. An option with no word after it yields nothing but is still removed,
// and matching is case-sensitive.
TEST(TakeOptionTest, TakesTheFirstCopyAndTheWordAfterItWhateverItIs) {
    struct Case {
        Words words;
        std::optional<std::string> value;
        Words left;
    };
    const std::vector<Case> cases = {
        {{"status"}, std::nullopt, {"status"}},
        {{"--service", "http://a/", "status"}, "http://a/", {"status"}},
        {{"status", "--service", "http://a/"}, "http://a/", {"status"}},
        {{"install", "--service", "http://a/", "basso"}, "http://a/", {"install", "basso"}},
        {{"status", "--service"}, std::nullopt, {"status"}},
        {{"--service", "--json", "list"}, "--json", {"list"}},
        {{"--service", "a", "--service", "b"}, "a", {"--service", "b"}},
        {{"--Service", "a"}, std::nullopt, {"--Service", "a"}},
    };
    // Each case is copied, since take_option changes the words it is given.
    for (Case c : cases) {
        EXPECT_EQ(take_option(c.words, "--service"), c.value);
        EXPECT_EQ(c.words, c.left);
    }
}

TEST(DescribeOutcomesTest, OneLinePerChangeOrNothingToDo) {
    // An absent "from" means installed, an absent "to" means removed, equal versions mean
    // installed again, and any other pair gives an arrow. Versions are compared as text, so 1.2.0
    // to 1.2.0-beta counts as a change.
    const std::vector<Outcome> outcomes = {
        {"com.vokra.basso", "basso", std::nullopt, "1.2.0"},
        {"com.vokra.tape", "tape-eq", "2.0.1", std::nullopt},
        {"com.vokra.basso", "basso", "1.1.0", "1.2.0"},
        {"com.vokra.basso", "basso", "1.2.0", "1.2.0"},
        {"com.vokra.none", "none", std::nullopt, std::nullopt},
        {"com.vokra.basso", "basso", "1.2.0", "1.2.0-beta"},
    };
    EXPECT_EQ(describe_outcomes(outcomes),
              "basso 1.2.0: installed\ntape-eq 2.0.1: removed\nbasso 1.1.0 → 1.2.0\n"
              "basso 1.2.0: installed again\nbasso 1.2.0 → 1.2.0-beta\n");
    // An empty list, or one whose outcomes have neither version, prints "nothing to do".
    EXPECT_EQ(describe_outcomes({}), "nothing to do\n");
    EXPECT_EQ(describe_outcomes({{"x", "x", std::nullopt, std::nullopt}}), "nothing to do\n");
    // dump() writes keys in alphabetical order and an absent version as null.
    EXPECT_EQ(outcomes_json({outcomes[0]}).dump(),
              R"([{"from":null,"id":"com.vokra.basso","name":"basso","to":"1.2.0"}])");
}

TEST(PlainTextTest, ControlCharactersAndBrokenSequencesShowAsReplacementCharacters) {
    // Tab, CR, LF, ESC, DEL and NUL each become one U+FFFD, while the printable bytes after ESC
    // stay.
    EXPECT_EQ(plain("a\tb\r\n\x1b[2J\x7f"), "a\uFFFDb\uFFFD\uFFFD\uFFFD[2J\uFFFD");
    EXPECT_EQ(plain("\u0080\u009b\u00a0é♪"), "\uFFFD\uFFFD\u00a0é♪");  // C1, then no control
    EXPECT_EQ(plain("\x9b\xff"), "\uFFFD\uFFFD");                      // a raw C1 byte is no UTF-8
    EXPECT_EQ(plain(std::string("nul\0", 4)), "nul\uFFFD");
    // describe_outcomes passes both names and versions through the same replacement.
    EXPECT_EQ(describe_outcomes({{"com.vokra.x", "x\ny", std::nullopt, "1.0\x1b"}}),
              "x\uFFFDy 1.0\uFFFD: installed\n");
}

TEST(RenderTest, FourOutputFormsAndTheirExitStatus) {
    const CommandResult answer =
        Answer{{{"zeta", 1},
                {"alpha", {{"b", nlohmann::json::array()}, {"a", nlohmann::json::object()}}},
                {"text", "é \"q\" \\ \x01"}},
               "the text\n"};
    // Text mode prints the answer's text unchanged on standard output with status 0; the JSON part
    // is not used.
    const Printed text = render(answer, false);
    EXPECT_EQ(text.stream, 1);
    EXPECT_EQ(text.bytes, "the text\n");
    EXPECT_EQ(text.status, 0);

    const Printed json = render(answer, true);
    EXPECT_EQ(json.stream, 1);
    // JSON mode pretty-prints with two-space indents and sorted keys, escapes the quote, the
    // backslash and the control character, keeps é as it is, and ends with a line feed.
    EXPECT_EQ(json.bytes,
              "{\n  \"alpha\": {\n    \"a\": {},\n    \"b\": []\n  },\n  \"text\": "
              "\"é \\\"q\\\" \\\\ \\u0001\",\n  \"zeta\": 1\n}\n");
    EXPECT_EQ(json.status, 0);

    const CommandResult failed = std::unexpected(CliError(Error{Error::NoProduct{"basso\n2"}}));
    const Printed error = render(failed, false);
    // In text mode an error goes to standard error.
    EXPECT_EQ(error.stream, 2);
    // The name came from outside: its line feed shows as U+FFFD and the error stays one line.
    EXPECT_EQ(error.bytes, "vokra-daxel: no product called basso\uFFFD2\n");
    EXPECT_EQ(error.status, 1);

    // In JSON mode an error is a one-line object on standard output, still with status 1.
    const Printed json_error = render(failed, true);
    EXPECT_EQ(json_error.stream, 1);
    EXPECT_EQ(
        json_error.bytes,
        nlohmann::json({{"error", Error{Error::NoProduct{"basso\n2"}}.text()}}).dump() + "\n");
    // The name's line feed is escaped inside the JSON string, so the only raw line feed is the
    // final one.
    EXPECT_EQ(json_error.bytes.find('\n'), json_error.bytes.size() - 1);
    EXPECT_EQ(json_error.status, 1);

    // usage_error renders like any other error, with the usage text after the prefix.
    EXPECT_EQ(render(usage_error(), false).bytes, "vokra-daxel: " + std::string(usage_text) + "\n");
}

TEST(RenderTest, TextThatIsNotUtf8IsReplacedInJson) {
    const Printed json = render(Answer{{{"path", "a\xff"}}, ""}, true);
    // The byte that is not UTF-8 comes out as the three UTF-8 bytes of U+FFFD, which keeps the
    // document valid.
    EXPECT_EQ(json.bytes, "{\n  \"path\": \"a\xEF\xBF\xBD\"\n}\n");
}

TEST(ServiceAddressTest, OptionThenEnvironmentThenTheMakersService) {
    ::setenv("VOKRA_DAXEL_SERVICE", "http://env/", 1);
    // The --service option wins over VOKRA_DAXEL_SERVICE, which wins over the default address.
    EXPECT_EQ(service_address("http://option/"), "http://option/");
    EXPECT_EQ(service_address(std::nullopt), "http://env/");
    ::setenv("VOKRA_DAXEL_SERVICE", "", 1);
    // An empty variable still counts as set and yields "" rather than the default.
    EXPECT_EQ(service_address(std::nullopt), "");
    ::setenv("VOKRA_DAXEL_SERVICE", "http://\xff/", 1);
    // A value that is not UTF-8 falls back to the default address.
    EXPECT_EQ(service_address(std::nullopt), "https://daxel.vokra.com/");
    ::unsetenv("VOKRA_DAXEL_SERVICE");
    // Unsetting the variable also gives the default and leaves the variable unset for later tests
    // in this process.
    EXPECT_EQ(service_address(std::nullopt), "https://daxel.vokra.com/");
}

TEST(CommandTableTest, PatternsFitByWordCountAndFixedWords) {
    // A pattern word "" matches any word and fixed words must match exactly. The word count must
    // equal the pattern's unless more allows extra words after it.
    const CommandEntry one{.pattern = {"status"}, .run = nullptr};
    const CommandEntry any_second{.pattern = {"install", ""}, .run = nullptr};
    const CommandEntry open{.pattern = {"feedback", "send"}, .run = nullptr, .more = true};
    EXPECT_TRUE(one.fits({"status"}));
    EXPECT_FALSE(one.fits({"status", "x"}));
    EXPECT_FALSE(one.fits({}));
    EXPECT_TRUE(any_second.fits({"install", ""}));
    EXPECT_FALSE(any_second.fits({"install"}));
    EXPECT_TRUE(open.fits({"feedback", "send"}));
    EXPECT_TRUE(open.fits({"feedback", "send", "--about", "basso", "hello"}));
    EXPECT_FALSE(open.fits({"feedback", "sent", "hello"}));
}

TEST(FormatNamesTest, ShownNamesJoinedWithAnd) {
    // Two names are joined with " and ", a single name stands alone, and no formats give an empty
    // text.
    EXPECT_EQ(format_names({Format::Clap, Format::Vst3}), "CLAP and VST3");
    EXPECT_EQ(format_names({Format::Vst3}), "VST3");
    EXPECT_EQ(format_names({}), "");
}

}  // namespace
}  // namespace vokra_daxel::testing

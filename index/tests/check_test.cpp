/*
 * Tests Index::check by changing one valid index once per case and comparing the outcome text.
 * valid_index builds three products in a fixed order: a plug-in, content serving it, and the
 * program's own product. The synth, sounds and first_build helpers reach into the index by that
 * order. expect_outcomes rebuilds a fresh index for every case, so edits never carry over between
 * cases. The final test pins which broken rule is reported when several are broken at once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "index/index.hpp"

namespace vokra_daxel_index {
namespace {

// Holds 64 lower-case hexadecimal digits, which is the length and alphabet the digest rule
// accepts. The tests below show that 63 or 65 digits fail.
const std::string digest_text(64, 'a');
const Text digest = std::string_view(digest_text);

// Each build and each of its two parts gets a relative path, a non-zero size and the shared
// digest, so both the archive rule and the part rule pass until a test breaks one of them.
Build build_for(Text platform) {
    Build build;
    build.platform = platform;
    build.file = "synth/synth-1.0.zip";
    build.size = 1024;
    build.sha256 = digest;
    build.commit = "c0ffee";
    build.parts = {{"clap", "synth/clap.zip", 10, digest, 0},
                   {std::nullopt, "synth/common.zip", 11, digest, 0}};
    return build;
}

// The two builds use different platforms, so the rule against a platform listed twice within a
// version holds.
Version version_of(Text text) {
    return {text, Channel::Release, 0, {build_for("macos-universal"), build_for("any")}};
}

// An index that passes every rule: a plug-in, content serving it, and the program itself.
Index valid_index() {
    Index index;
    // check accepts format 1 only; the tests show that 0 and 2 both fail with the format message.
    index.format = 1;
    index.sequence = 7;

    Product synth;
    synth.id = "com.vokra.synth";
    synth.name = "Synth";
    synth.kind = Kind::Plugin;
    synth.category = "instrument";
    synth.summary = "A synthesizer.";
    // The two version texts differ, so "listed twice" stays quiet, and "1.1-beta.2" shows that a
    // pre-release suffix parses.
    synth.versions = {version_of("1.0"), version_of("1.1-beta.2")};

    Product sounds;
    sounds.id = "com.vokra.synth-sounds";
    sounds.name = "Synth Sounds";
    sounds.kind = Kind::Content;
    // Content needs a folder, and a plain lower-case word with an underscore is accepted.
    sounds.folder = "synth_sounds";
    sounds.serves = {"com.vokra.synth"};
    sounds.versions = {version_of("2")};

    Product daxel;
    // check lets only this id carry Kind::Daxel, and it refuses this id with any other kind.
    daxel.id = "com.vokra.vokra-daxel";
    daxel.name = "Vokra Daxel";
    daxel.kind = Kind::Daxel;
    daxel.versions = {version_of("0.1.9")};

    // The order synth, sounds, daxel is relied on by the helpers that index products[0], [1] and
    // [2].
    index.products = {synth, sounds, daxel};
    return index;
}

std::string outcome(const Index& index) {
    const auto result = index.check();
    // Maps success to "passes" so that passing and failing cases compare against one string.
    return result ? "passes" : result.error().text();
}

struct Case {
    const char* what;
    std::function<void(Index&)> change;
    std::string text;
};

void expect_outcomes(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Index index = valid_index();
        // Only the case's change is applied. Every other rule still holds, so the message can come
        // only from the rule under test.
        c.change(index);
        EXPECT_EQ(outcome(index), c.text) << c.what;
    }
}

Product& synth(Index& index) { return index.products[0]; }
Product& sounds(Index& index) { return index.products[1]; }
Build& first_build(Index& index) { return synth(index).versions[0].builds[0]; }

// Prefix of every failure message except the format message.
const std::string invalid = "the index is invalid: ";

TEST(IndexCheckTest, AValidIndexAndAnEmptyOnePass) {
    EXPECT_EQ(outcome(valid_index()), "passes");
    // Only the format is set. With no products, no product, version or build rule has anything to
    // look at.
    Index empty;
    empty.format = 1;
    EXPECT_EQ(outcome(empty), "passes");
}

// The folder message prints the optional as None or Some("..."), and version and build messages
// name the product id, the version text and the platform.
TEST(IndexCheckTest, EachRuleFailsWithItsMessage) {
    expect_outcomes({
        {"format 0", [](Index& i) { i.format = 0; }, "the index's format is 0; this daxel reads 1"},
        {"format 2", [](Index& i) { i.format = 2; }, "the index's format is 2; this daxel reads 1"},
        {"id with an upper-case letter", [](Index& i) { synth(i).id = "com.vokra.Synth"; },
         invalid + "product id \"com.vokra.Synth\""},
        {"id duplicated", [](Index& i) { sounds(i).id = "com.vokra.synth"; },
         invalid + "com.vokra.synth listed twice"},
        {"content without folder", [](Index& i) { sounds(i).folder.reset(); },
         invalid + "com.vokra.synth-sounds: its folder None"},
        {"own id as an app", [](Index& i) { i.products[2].kind = Kind::App; },
         invalid + "com.vokra.vokra-daxel: only com.vokra.vokra-daxel is the daxel"},
        {"serves a malformed id", [](Index& i) { sounds(i).serves.push_back("synth"); },
         invalid + "com.vokra.synth-sounds serves \"synth\""},
        {"category in capitals", [](Index& i) { synth(i).category = "Instrument"; },
         invalid + "com.vokra.synth: its category"},
        {"summary with a line feed", [](Index& i) { synth(i).summary = "Two\nlines"; },
         invalid + "com.vokra.synth: its summary"},
        {"version not a version", [](Index& i) { synth(i).versions[1].version = "1.0-"; },
         invalid + "com.vokra.synth version \"1.0-\""},
        {"version twice", [](Index& i) { synth(i).versions[1].version = "1.0"; },
         invalid + "com.vokra.synth 1.0 listed twice"},
        {"platform twice",
         [](Index& i) { synth(i).versions[0].builds[1].platform = "macos-universal"; },
         invalid + "com.vokra.synth 1.0 macos-universal listed twice"},
        {"build size 0", [](Index& i) { first_build(i).size = 0; },
         invalid + "com.vokra.synth 1.0 macos-universal: its file, size or hash"},
        {"part size 0", [](Index& i) { first_build(i).parts[1].size = 0; },
         invalid + "com.vokra.synth 1.0 macos-universal: a part's file, size or hash"},
    });
}

TEST(IndexCheckTest, IdentifiersMustBeThePrefixAndMore) {
    const std::string quoted_id = invalid + "product id ";
    expect_outcomes({
        {"prefix and dot only", [](Index& i) { synth(i).id = "com.vokra."; },
         quoted_id + "\"com.vokra.\""},
        {"prefix only", [](Index& i) { synth(i).id = "com.vokra"; }, quoted_id + "\"com.vokra\""},
        {"prefix without its dot", [](Index& i) { synth(i).id = "com.vokrasynth"; },
         quoted_id + "\"com.vokrasynth\""},
        {"another maker", [](Index& i) { synth(i).id = "org.other.synth"; },
         quoted_id + "\"org.other.synth\""},
        {"underscore", [](Index& i) { synth(i).id = "com.vokra.syn_th"; },
         quoted_id + "\"com.vokra.syn_th\""},
        {"space", [](Index& i) { synth(i).id = "com.vokra.syn th"; },
         quoted_id + "\"com.vokra.syn th\""},
        {"quote and line feed escaped", [](Index& i) { synth(i).id = "com.vokra.a\"b\n"; },
         quoted_id + "\"com.vokra.a\\\"b\\n\""},
        {"invisible character escaped", [](Index& i) { synth(i).id = "com.vokra.a\xe2\x80\x8b"; },
         quoted_id + "\"com.vokra.a\\u{200b}\""},
        {"empty", [](Index& i) { synth(i).id = ""; }, quoted_id + "\"\""},
        {"digits, dots and dashes", [](Index& i) { synth(i).id = "com.vokra.0-a.b--"; }, "passes"},
    });
}

TEST(IndexCheckTest, OnlyIdentifiersAreUniqueNotNames) {
    Index index = valid_index();
    // The copy differs in kind, name and versions, yet the shared id alone makes check fail.
    Product again = synth(index);
    again.kind = Kind::Tool;
    again.name = "Something else";
    again.versions.clear();
    index.products.push_back(again);
    EXPECT_EQ(outcome(index), invalid + "com.vokra.synth listed twice");

    index = valid_index();
    // Two products with the same name still pass, because names are not compared.
    sounds(index).name = synth(index).name;
    EXPECT_EQ(outcome(index), "passes");
}

TEST(IndexCheckTest, ContentNeedsAPlainFolderOfAtMost64Bytes) {
    const std::string folder = invalid + "com.vokra.synth-sounds: its folder ";
    expect_outcomes({
        {"64 bytes", [](Index& i) { sounds(i).folder = i.keep(std::string(64, 'f')); }, "passes"},
        {"65 bytes", [](Index& i) { sounds(i).folder = i.keep(std::string(65, 'f')); },
         folder + "Some(\"" + std::string(65, 'f') + "\")"},
        {"empty", [](Index& i) { sounds(i).folder = ""; }, folder + "Some(\"\")"},
        {"upper case", [](Index& i) { sounds(i).folder = "Sounds"; }, folder + "Some(\"Sounds\")"},
        {"dot", [](Index& i) { sounds(i).folder = "a.b"; }, folder + "Some(\"a.b\")"},
        {"slash", [](Index& i) { sounds(i).folder = "../x"; }, folder + "Some(\"../x\")"},
        {"a plug-in's folder is not looked at", [](Index& i) { synth(i).folder = "Bad.Folder"; },
         "passes"},
    });
}

// Kind::Daxel is reserved for the program's own id, and the own id with another kind fails. An
// index without the own product passes.
TEST(IndexCheckTest, ExactlyTheProgramsOwnProductIsTheDaxel) {
    expect_outcomes({
        {"another product as daxel", [](Index& i) { synth(i).kind = Kind::Daxel; },
         invalid + "com.vokra.synth: only com.vokra.vokra-daxel is the daxel"},
        {"own product of another kind", [](Index& i) { i.products[2].kind = Kind::Other; },
         invalid + "com.vokra.vokra-daxel: only com.vokra.vokra-daxel is the daxel"},
        {"no own product at all", [](Index& i) { i.products.pop_back(); }, "passes"},
    });
}

// A served entry is checked only for its form, so an id that no product has is accepted. Entries
// are checked in list order, so "com.vokra.X" is reported before "bad".
TEST(IndexCheckTest, ServedEntriesNeedTheFormNotAProduct) {
    expect_outcomes({
        {"unknown product", [](Index& i) { sounds(i).serves = {"com.vokra.nothing-here"}; },
         "passes"},
        {"first bad entry reported",
         [](Index& i) {
             sounds(i).serves = {"com.vokra.synth", "com.vokra.X", "bad"};
         },
         invalid + "com.vokra.synth-sounds serves \"com.vokra.X\""},
    });
}

// The category is optional. When present it must be 1 to 64 bytes of lower-case letters, digits,
// underscores or dashes.
TEST(IndexCheckTest, CategoryIsAPlainWordOfAtMost64Bytes) {
    const std::string category = invalid + "com.vokra.synth: its category";
    expect_outcomes({
        {"64 bytes", [](Index& i) { synth(i).category = i.keep(std::string(64, 'c')); }, "passes"},
        {"digits, underscore, dash", [](Index& i) { synth(i).category = "fx_2-a"; }, "passes"},
        {"absent", [](Index& i) { synth(i).category.reset(); }, "passes"},
        {"65 bytes", [](Index& i) { synth(i).category = i.keep(std::string(65, 'c')); }, category},
        {"empty", [](Index& i) { synth(i).category = ""; }, category},
        {"dot", [](Index& i) { synth(i).category = "in.strument"; }, category},
    });
}

// The summary limit counts bytes, not characters. Multi-byte UTF-8 passes, while the C0 controls
// including tab, CR, NUL and DEL fail, as do the C1 controls from U+0080 to U+009F.
TEST(IndexCheckTest, SummaryIsAtMost300BytesWithoutControlCharacters) {
    const std::string summary = invalid + "com.vokra.synth: its summary";
    expect_outcomes({
        {"300 bytes", [](Index& i) { synth(i).summary = i.keep(std::string(300, 's')); }, "passes"},
        {"301 bytes", [](Index& i) { synth(i).summary = i.keep(std::string(301, 's')); }, summary},
        {"accents and no-break space",
         [](Index& i) {
             synth(i).summary =
                 "Caf\xc3\xa9\xc2\xa0"
                 "au lait \xe2\x80\x94 \xf0\x9f\x8e\xb9";
         },
         "passes"},
        {"tab", [](Index& i) { synth(i).summary = "a\tb"; }, summary},
        {"carriage return", [](Index& i) { synth(i).summary = "a\rb"; }, summary},
        {"NUL", [](Index& i) { synth(i).summary = i.keep(std::string("a\0b", 3)); }, summary},
        {"delete", [](Index& i) { synth(i).summary = "a\x7f"; }, summary},
        {"U+0085",
         [](Index& i) {
             synth(i).summary =
                 "a\xc2\x85"
                 "b";
         },
         summary},
        {"U+009F", [](Index& i) { synth(i).summary = "a\xc2\x9f"; }, summary},
        {"U+0080", [](Index& i) { synth(i).summary = "\xc2\x80"; }, summary},
    });
}

// Versions are compared as texts, so "1.0" and "1.0.0" count as different. A platform needs to be
// unique only within one version.
TEST(IndexCheckTest, VersionsMustParseAndDifferAsTexts) {
    expect_outcomes({
        {"1.0 and 1.0.0", [](Index& i) { synth(i).versions[1].version = "1.0.0"; }, "passes"},
        {"empty", [](Index& i) { synth(i).versions[0].version = ""; },
         invalid + "com.vokra.synth version \"\""},
        {"tab escaped", [](Index& i) { synth(i).versions[0].version = "1.\t0"; },
         invalid + "com.vokra.synth version \"1.\\t0\""},
        {"same platform in two versions",
         [](Index& i) { synth(i).versions[1].builds[0].platform = "macos-universal"; }, "passes"},
    });
}

// Changes the first build's digest through a copy kept with the index.
template <class Change>
void edit_digest(Index& index, Change change) {
    // The edit is made on a copy because the field refers to text the test cannot change in place.
    // keep then gives the edited copy a home for as long as the index lives.
    std::string digest(first_build(index).sha256);
    change(digest);
    first_build(index).sha256 = index.keep(std::move(digest));
}

// File paths must be relative, without ".." and without empty components such as "a//b". A build
// with no parts, a version with no builds and a product with no versions all pass.
TEST(IndexCheckTest, EveryArchiveNeedsASafePathASizeAndADigest) {
    const std::string own = invalid + "com.vokra.synth 1.0 macos-universal: its file, size or hash";
    const std::string part =
        invalid + "com.vokra.synth 1.0 macos-universal: a part's file, size or hash";
    expect_outcomes({
        {"upper-case digest", [](Index& i) { edit_digest(i, [](std::string& d) { d[10] = 'A'; }); },
         own},
        {"63-digit digest", [](Index& i) { edit_digest(i, [](std::string& d) { d.pop_back(); }); },
         own},
        {"65-digit digest", [](Index& i) { edit_digest(i, [](std::string& d) { d += "a"; }); },
         own},
        {"digest with g", [](Index& i) { edit_digest(i, [](std::string& d) { d[0] = 'g'; }); },
         own},
        {"absolute file", [](Index& i) { first_build(i).file = "/synth.zip"; }, own},
        {"file climbing up", [](Index& i) { first_build(i).file = "a/../b.zip"; }, own},
        {"part digest", [](Index& i) { first_build(i).parts[0].sha256 = "00"; }, part},
        {"part file", [](Index& i) { first_build(i).parts[0].file = "a//b"; }, part},
        {"no parts", [](Index& i) { first_build(i).parts.clear(); }, "passes"},
        {"no builds", [](Index& i) { synth(i).versions[0].builds.clear(); }, "passes"},
        {"no versions", [](Index& i) { synth(i).versions.clear(); }, "passes"},
        {"later build's label", [](Index& i) { synth(i).versions[1].builds[1].size = 0; },
         invalid + "com.vokra.synth 1.1-beta.2 any: its file, size or hash"},
    });
}

// Every byte value in every place of a digest: only "0"-"9" and "a"-"f" pass.
TEST(IndexCheckTest, DigestsHoldOnlyLowerCaseHexadecimalDigits) {
    const std::string own = invalid + "com.vokra.synth 1.0 macos-universal: its file, size or hash";
    // Tries 256 byte values at 3 positions (first, middle, last), which makes 768 checks.
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        // On a platform where char is signed, bytes from 128 up become negative. They still fall
        // outside both ranges, so digit is false for them either way.
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        for (const std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{63}}) {
            Index index = valid_index();
            edit_digest(index, [&](std::string& d) { d[at] = c; });
            EXPECT_EQ(outcome(index), digit ? "passes" : own) << byte << " at " << at;
        }
    }
}

// The order shown is as follows. The format comes before any product, and products are checked in
// list order. Within a product, the form of its id comes before repetition, the folder comes
// before the daxel rule, and product rules come before versions. Each version is checked fully
// before the next, and a build's own archive comes before its parts.
TEST(IndexCheckTest, TheFirstBrokenRuleInOrderDecides) {
    expect_outcomes({
        {"format before any product",
         [](Index& i) {
             i.format = 2;
             synth(i).id = "bad";
         },
         "the index's format is 2; this daxel reads 1"},
        {"an earlier product before a later one",
         [](Index& i) {
             synth(i).summary = "\n";
             sounds(i).id = "bad";
         },
         invalid + "com.vokra.synth: its summary"},
        {"form of an id before its repetition",
         [](Index& i) {
             synth(i).id = "bad";
             // Both ids are malformed, and the form error of the first is reported before the
             // repetition is noticed.
             sounds(i).id = "bad";
         },
         invalid + "product id \"bad\""},
        {"folder before the daxel rule",
         [](Index& i) {
             sounds(i).folder.reset();
             sounds(i).kind = Kind::Content;
             sounds(i).id = "com.vokra.vokra-daxel";
             // Removing the real daxel product keeps the borrowed id unique, so only the folder
             // rule and the daxel rule are broken.
             i.products.pop_back();
         },
         invalid + "com.vokra.vokra-daxel: its folder None"},
        {"product rules before its versions",
         [](Index& i) {
             synth(i).category = "X";
             synth(i).versions[0].version = "x";
         },
         invalid + "com.vokra.synth: its category"},
        {"an earlier version completely before a later one",
         [](Index& i) {
             // The part belongs to the second build of the first version, so this shows all builds
             // of one version are checked before the next version's text.
             synth(i).versions[0].builds[1].parts[0].size = 0;
             synth(i).versions[1].version = "bad";
         },
         invalid + "com.vokra.synth 1.0 any: a part's file, size or hash"},
        {"a build's own archive before its parts",
         [](Index& i) {
             first_build(i).parts[0].size = 0;
             first_build(i).size = 0;
         },
         invalid + "com.vokra.synth 1.0 macos-universal: its file, size or hash"},
    });
}

}  // namespace
}  // namespace vokra_daxel_index

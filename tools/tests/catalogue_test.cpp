/*
 * Tests the catalogue builder and the helpers around it. A small two-product plan becomes
 * archives, a pretty-printed index and its signature, and the result is checked through the
 * index's own verify. Each CatalogueTest gets a freshly built catalogue and verifies against the
 * test seed's public key, so a test may change its copies freely. The tweak helpers must give
 * exactly the verify failure each is meant for. write_files and the builder's fatal checks are
 * tried on bad paths and clashing plans.
 */
#include "tools/testkit/catalogue.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <optional>
#include <string>
#include <vector>

#include "index/digest.hpp"
#include "index/verify.hpp"
#include "tools/testkit/fixtures.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel_testkit {
namespace {

namespace vi = vokra_daxel_index;

// Hashes with libsodium and prints the digest as lowercase hex through the index's hex_lower, so
// it compares as text with the recorded sha256 fields.
std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::string out;
    vi::hex_lower(digest, out);
    return out;
}

const std::vector<ArchiveEntry> clap_entries{folder_entry("Synth.clap"),
                                             file_entry("Synth.clap/Synth", "clap binary", 0755)};
const std::vector<ArchiveEntry> vst3_entries{folder_entry("Synth.vst3"),
                                             file_entry("Synth.vst3/Synth", "vst3 binary", 0755)};
const std::vector<ArchiveEntry> sound_entries{file_entry("Pads/warm.wav", "RIFF"),
                                              link_entry("Pads/default.wav", "warm.wav")};

// Two products: a plug-in split into parts (its "any" build sharing the archive of its
// macOS build) and content as tar.gz.
CataloguePlan small_plan() {
    // The split build's own archive holds only a readme, and its two parts carry the bundles. The
    // clap part records 300 bytes installed, and the second part has no format.
    BuildPlan split{
        .platform = "macos-universal",
        .archive = {"synth/synth-1.0.zip", std::vector<ArchiveEntry>{file_entry("readme", "all")}},
        .parts = {PartPlan{"clap", {"synth/synth-1.0-clap.zip", clap_entries}, 300},
                  PartPlan{std::nullopt, {"synth/synth-1.0-vst3.zip", vst3_entries}, 0}},
        .formats = {"clap", "vst3"},
        .commit = "c0ffee",
        .installed = 700};
    // The copy names the same three archive files with the same entries, which the builder accepts
    // as one shared file per name.
    BuildPlan any = split;
    any.platform = "any";
    // Sequence 5 is the value the Older case below lowers. The pads product covers the optional
    // fields: a folder, a serves list, no summary and a release time of 0.
    return {.sequence = 5,
            .products = {
                ProductPlan{.id = "com.vokra.synth",
                            .name = "synth",
                            .kind = vi::Kind::Plugin,
                            .versions = {VersionPlan{.version = "1.0",
                                                     .channel = vi::Channel::Beta,
                                                     .released = 1700000000,
                                                     .builds = {split, any}}},
                            .category = "instrument",
                            .summary = "A synth."},
                ProductPlan{.id = "com.vokra.pads",
                            .name = "pads",
                            .kind = vi::Kind::Content,
                            .versions = {VersionPlan{
                                .version = "2",
                                .channel = vi::Channel::Release,
                                .released = 0,
                                .builds = {BuildPlan{.platform = "any",
                                                     .archive = {"pads-2.tar.gz", sound_entries},
                                                     .commit = "abc",
                                                     .installed = 0}}}},
                            .folder = "pads",
                            .serves = {"com.vokra.synth"},
                            .summary = std::nullopt},
            }};
}

class CatalogueTest : public ::testing::Test {
protected:
    // gtest makes a new fixture for each test, so changes to catalogue never carry over to another
    // test.
    Catalogue catalogue = build_catalogue(small_plan());
    std::vector<std::string> trusted{public_key(test_key_seed())};

    // Checks index.json and index.sig from files against the trusted key. When last_accepted is
    // given, an index with a lower sequence is refused as Older.
    std::expected<vi::Index, vi::Error> verified(
        const CatalogueFiles& files, std::optional<std::uint64_t> last_accepted = std::nullopt) {
        return vi::verify(files.at("index.json"), files.at("index.sig"), trusted, last_accepted);
    }
};

TEST_F(CatalogueTest, SignedIndexVerifiesAndReadsBackToTheSameRecords) {
    const CatalogueFiles files = catalogue_files(catalogue);
    const auto index = verified(files);
    ASSERT_TRUE(index) << index.error().text();
    EXPECT_EQ(index->sequence, 5u);
    // Re-serialising the verified index gives back the served bytes exactly, so index_json and the
    // reader agree on every field.
    EXPECT_EQ(index_json(*index), files.at("index.json"));

    // products[0] is the synth and builds[0] its split build, whose parts keep their planned
    // order.
    const vi::Build& build = index->products[0].versions[0].builds[0];
    ASSERT_EQ(build.parts.size(), 2u);
    EXPECT_EQ(build.parts[0].format, "clap");
    EXPECT_EQ(build.parts[0].installed, 300u);
    EXPECT_EQ(build.parts[1].format, std::nullopt);
    EXPECT_EQ(index->products[1].serves, std::vector<std::string_view>{"com.vokra.synth"});
}

TEST_F(CatalogueTest, EveryRecordedSizeAndDigestIsThatOfTheServedArchive) {
    const CatalogueFiles files = catalogue_files(catalogue);
    EXPECT_EQ(files.size(), 6u);  // four archives (one shared by two builds), index and signature
    int records = 0;
    const auto check = [&](std::string_view file_view, std::uint64_t size,
                           std::string_view sha256) {
        const std::string file(file_view);
        ++records;
        ASSERT_TRUE(files.contains(file)) << file;
        EXPECT_EQ(size, files.at(file).size()) << file;
        EXPECT_EQ(sha256, sha256_hex(files.at(file))) << file;
    };
    // The synth's two builds each give one build file and two parts, six records, and the pads
    // build one more, seven in all. A shared file is checked once for each record that names it.
    for (const vi::Product& product : catalogue.index.products)
        for (const vi::Version& version : product.versions)
            for (const vi::Build& build : version.builds) {
                check(build.file, build.size, build.sha256);
                for (const vi::Part& part : build.parts) check(part.file, part.size, part.sha256);
            }
    EXPECT_EQ(records, 7);
}

TEST_F(CatalogueTest, ArchivesHoldTheDescribedEntriesInTheFormatTheirNameCallsFor) {
    const struct {
        const char* file;
        const std::vector<ArchiveEntry>& entries;
    } cases[] = {{"synth/synth-1.0-clap.zip", clap_entries},
                 {"synth/synth-1.0-vst3.zip", vst3_entries},
                 {"pads-2.tar.gz", sound_entries}};
    for (const auto& c : cases) {
        const std::string& bytes = catalogue.archives.at(c.file);
        // Zip data begins with the PK signature and gzip data does not, so the first bytes show
        // that each archive has the format its name calls for.
        EXPECT_EQ(bytes.starts_with("PK"), archive_format_of(c.file) == ArchiveFormat::Zip)
            << c.file;
        const auto read = read_archive(bytes);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, c.entries) << c.file;
    }
}

// Only what is set here is written: the part's format and the build's installed size are left
// unset and do not appear. Keys come in a fixed order, each level is indented two spaces, and the
// quotes in the name are escaped.
TEST(IndexJsonTest, WritesThePrettyFormLeavingOutWhatIsNotGiven) {
    vi::Part part;
    part.file = "p.zip";
    part.size = 1;
    part.sha256 = "cd";
    vi::Build build;
    build.platform = "any";
    build.file = "a.zip";
    build.size = 9;
    build.sha256 = "ab";
    build.commit = "c";
    build.parts = {part};
    vi::Version version;
    version.version = "1.0";
    version.channel = vi::Channel::Other;
    version.builds = {build};
    vi::Product product;
    product.id = "com.vokra.a";
    product.name = "a \"quoted\"";
    product.kind = vi::Kind::Tool;
    product.versions = {version};
    vi::Index index;
    index.format = 1;
    index.sequence = 2;
    index.products = {product};
    EXPECT_EQ(index_json(index), R"({
  "format": 1,
  "sequence": 2,
  "products": [
    {
      "id": "com.vokra.a",
      "name": "a \"quoted\"",
      "kind": "tool",
      "versions": [
        {
          "version": "1.0",
          "channel": "other",
          "builds": [
            {
              "platform": "any",
              "file": "a.zip",
              "size": 9,
              "sha256": "ab",
              "commit": "c",
              "parts": [
                {
                  "file": "p.zip",
                  "size": 1,
                  "sha256": "cd"
                }
              ]
            }
          ]
        }
      ]
    }
  ]
}
)");
    // An empty product list is written as [] on one line, and the text still ends with a newline.
    index.sequence = 0;
    index.products.clear();
    EXPECT_EQ(index_json(index),
              "{\n  \"format\": 1,\n  \"sequence\": 0,\n  \"products\": []\n}\n");
}

TEST_F(CatalogueTest, TweaksGiveTheFailuresTheyAreMeantFor) {
    const std::string file = "synth/synth-1.0-clap.zip";
    {
        // A digest that no longer matches the archive still verifies, because verify checks the
        // index's consistency and its signature, not the served archives, and catalogue_files
        // signs the tweaked index.
        Catalogue wrong = catalogue;
        set_recorded_sha256(wrong.index, file, std::string(64, '0'));
        const auto index = verified(catalogue_files(wrong));
        ASSERT_TRUE(index)
            << index.error().text();  // still a consistent index, just not the archive
        for (const auto& build : index->products[0].versions[0].builds)
            EXPECT_EQ(build.parts[0].sha256, std::string(64, '0'));  // both builds name the file
    }
    {
        Catalogue wrong = catalogue;
        set_recorded_size(wrong.index, file, 1);
        auto index = verified(catalogue_files(wrong));
        ASSERT_TRUE(index) << index.error().text();
        // The tweak shows only in the copy: the fixture's catalogue keeps its real size, so
        // copying a Catalogue does not share its records.
        EXPECT_EQ(build_of(*index, "com.vokra.synth", "1.0", "any").parts[0].size, 1u);
        EXPECT_NE(catalogue.index.products[0].versions[0].builds[0].parts[0].size, 1u);
    }
    {
        Catalogue zero = catalogue;
        // A size of 0 is refused as invalid, unlike 1. The message names the first build that uses
        // the file, the macos-universal one.
        set_recorded_size(zero.index, file, 0);
        const auto index = verified(catalogue_files(zero));
        ASSERT_FALSE(index);
        EXPECT_EQ(index.error().text(),
                  "the index is invalid: com.vokra.synth 1.0 macos-universal: "
                  "a part's file, size or hash");
    }
    {
        Catalogue older = catalogue;
        // Sequence 4 against a last accepted 5 must give Older, not some other error.
        older.index.sequence = 4;
        const auto index = verified(catalogue_files(older), 5);
        ASSERT_FALSE(index);
        EXPECT_TRUE(index.error().is<vi::Error::Older>()) << index.error().text();
    }
    {
        // Signing with the other seed gives a sound signature by a key that is not in trusted.
        const auto index = verified(catalogue_files(catalogue, other_key_seed()));
        ASSERT_FALSE(index);
        EXPECT_TRUE(index.error().is<vi::Error::Untrusted>()) << index.error().text();
    }
    {
        CatalogueFiles files = catalogue_files(catalogue);
        // Any change to index.json after signing, even one trailing space, breaks the match with
        // the signature.
        files["index.json"] += " ";
        const auto index = verified(files);
        ASSERT_FALSE(index);
        EXPECT_TRUE(index.error().is<vi::Error::Mismatch>()) << index.error().text();
    }
    {
        Catalogue renamed = catalogue;
        // Giving pads the synth's id makes two products share one id, and the reader refuses that.
        product_of(renamed.index, "com.vokra.pads").id = "com.vokra.synth";
        const auto index = verified(catalogue_files(renamed));
        ASSERT_FALSE(index);
        EXPECT_EQ(index.error().text(), "the index is invalid: com.vokra.synth listed twice");
    }
}

TEST_F(CatalogueTest, FilesAreWrittenBelowTheFolder) {
    const TempFolder folder;
    const CatalogueFiles files = catalogue_files(catalogue);
    // The served folder does not exist yet, so write_files creates it along with the synth
    // subfolder the archives need.
    ASSERT_TRUE(write_files(files, folder.path() / "served"));
    for (const auto& [path, bytes] : files) {
        const auto written = read_file(folder.path() / "served" / path);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(*written, bytes) << path;
    }
}

TEST(WriteFilesTest, RefusesPathsOutsideTheFolderBeforeWritingAnything) {
    const TempFolder folder;
    // Each bad path comes with a valid a.txt. The checks after the loop show that neither out nor
    // anything outside it was created, so all paths are checked before the first write.
    for (const char* path : {"../escape", "/abs", "a//b", ""}) {
        const CatalogueFiles files{{"a.txt", "a"}, {path, "x"}};
        const auto written = write_files(files, folder.path() / "out");
        EXPECT_FALSE(written) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "out"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "escape"));
}

TEST(BuildCatalogueDeathTest, ABrokenDescriptionStopsTheTest) {
    CataloguePlan unsafe = small_plan();
    // An archive path that climbs out of the served folder is fatal when building.
    unsafe.products[0].versions[0].builds[0].archive.file = "../synth.zip";
    EXPECT_DEATH(build_catalogue(unsafe), "unsafe archive path");

    CataloguePlan clash = small_plan();
    // Changing only the any build's entries gives one file name two different contents.
    clash.products[0].versions[0].builds[1].archive.entries.push_back(file_entry("extra", "x"));
    EXPECT_DEATH(build_catalogue(clash), "planned twice");

    Catalogue catalogue = build_catalogue(small_plan());
    // Lookups and tweaks that find nothing end the test instead of returning an empty record.
    EXPECT_DEATH(build_of(catalogue.index, "com.vokra.synth", "2.0"), "no build");
    EXPECT_DEATH(set_recorded_size(catalogue.index, "nothing.zip", 1), "no build or part");
}

}  // namespace
}  // namespace vokra_daxel_testkit

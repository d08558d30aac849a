/*
 * Checks the sample catalogue kept in the SAMPLE_CATALOGUE folder. It must verify with the fixture
 * test key and match byte for byte what build_catalogue makes from sample_catalogue(). Its
 * archives must be small and hold the products and layouts described below. The index is verified
 * once for the whole suite and shared through a static member. The helpers read served files and
 * archive entries; on failure they report it but still return an empty value, so a test goes on
 * and fails on its comparisons.
 */
#include "tools/testkit/sample_catalogue.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "index/digest.hpp"
#include "index/verify.hpp"
#include "index/version.hpp"
#include "installer/archive/unpack.hpp"
#include "tools/testkit/fixtures.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel_testkit {
namespace {

namespace vi = vokra_daxel_index;

const std::filesystem::path folder = SAMPLE_CATALOGUE;

// On a read error the failure is recorded and an empty string is returned, so callers need no
// checks of their own.
std::string served(std::string_view path) {
    const auto bytes = read_file(folder / path);
    if (!bytes) ADD_FAILURE() << bytes.error();
    return bytes.value_or("");
}

std::vector<ArchiveEntry> entries_of(std::string_view file) {
    const auto entries = read_archive(served(file));
    if (!entries) ADD_FAILURE() << file << ": " << entries.error();
    return entries.value_or(std::vector<ArchiveEntry>{});
}

// Returns a pointer into entries, valid only while that vector lives, or null when no entry has
// exactly that path.
const ArchiveEntry* find_entry(const std::vector<ArchiveEntry>& entries, const std::string& path) {
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.path == path; });
    return found == entries.end() ? nullptr : &*found;
}

// Keeps the part before the first slash, or the whole path when there is none:
// Basso/Basso.clap/Contents gives Basso, and README.txt stays README.txt.
std::set<std::string> top_entries(const std::vector<ArchiveEntry>& entries) {
    std::set<std::string> top;
    for (const ArchiveEntry& entry : entries)
        top.insert(entry.path.substr(0, entry.path.find('/')));
    return top;
}

class SampleCatalogueTest : public ::testing::Test {
protected:
    // Runs once before the suite, with no last accepted sequence. Every test reads the index
    // stored here.
    static void SetUpTestSuite() {
        const auto trusted_key = read_file(fixture_path("index-test-key.pub"));
        ASSERT_TRUE(trusted_key) << trusted_key.error();
        const std::vector<std::string> trusted{*trusted_key};
        auto verified =
            vi::verify(served("index.json"), served("index.sig"), trusted, std::nullopt);
        ASSERT_TRUE(verified) << verified.error().text();
        index = std::move(*verified);
    }

    static const vi::Product& product(std::string_view id) { return product_of(index, id); }

    static inline vi::Index index;
};

TEST_F(SampleCatalogueTest, GeneratedFilesVerifyWithTheTestKeyAtSequenceOne) {
    EXPECT_EQ(index.sequence, 1u);
    EXPECT_EQ(served("index.json"), index_json(index));
}

TEST_F(SampleCatalogueTest, GeneratedFilesAreTheOnesTheBuilderMakes) {
    const CatalogueFiles files = catalogue_files(build_catalogue(sample_catalogue()));
    std::set<std::string> on_disk;
    // Takes regular files only, made relative to the folder with forward slashes so they compare
    // with the builder's keys. Together with the byte check, this catches extra files left on disk
    // as well as changed ones.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            on_disk.insert(entry.path().lexically_relative(folder).generic_string());
    std::set<std::string> built;
    for (const auto& [path, bytes] : files) {
        built.insert(path);
        EXPECT_EQ(served(path), bytes) << path;
    }
    EXPECT_EQ(on_disk, built);
}

TEST_F(SampleCatalogueTest, EveryArchiveIsServedSmallWithItsRecordedSizeAndDigest) {
    // Hashes through the program's own sha256_file, and a failed hash becomes an empty string and
    // so a mismatch. Every served file must stay under 16 KiB, that is 16384 bytes.
    const auto check = [](std::string_view file, std::uint64_t size, std::string_view sha256) {
        const int fd = ::open((folder / file).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << file;
        EXPECT_EQ(vi::sha256_file(fd).value_or(""), sha256) << file;
        EXPECT_EQ(std::filesystem::file_size(folder / file), size) << file;
        EXPECT_LT(size, 16u * 1024) << file;
    };
    for (const vi::Product& product : index.products)
        for (const vi::Version& version : product.versions)
            for (const vi::Build& build : version.builds) {
                check(build.file, build.size, build.sha256);
                for (const vi::Part& part : build.parts) check(part.file, part.size, part.sha256);
            }
}

TEST_F(SampleCatalogueTest, HoldsOneProductOfEachKindWithItsDescription) {
    const struct {
        const char* id;
        vi::Kind kind;
        const char* platform;
    } cases[] = {
        {"com.vokra.basso", vi::Kind::Plugin, "macos-universal"},
        {"com.vokra.vokra-tape-eq", vi::Kind::Plugin, "macos-universal"},
        {"com.vokra.basso-sounds", vi::Kind::Content, "any"},
        {"com.vokra.loop-lab", vi::Kind::App, "macos-universal"},
        {"com.vokra.sample-trim", vi::Kind::Tool, "macos-universal"},
        {"com.vokra.vokra-daxel", vi::Kind::Daxel, "macos-universal"},
    };
    // The equal count, together with one lookup for each distinct id, means the catalogue holds
    // exactly these six products.
    ASSERT_EQ(index.products.size(), std::size(cases));
    for (const auto& c : cases) {
        const vi::Product& p = product(c.id);
        EXPECT_EQ(p.kind, c.kind) << c.id;
        EXPECT_TRUE(p.summary) << c.id;
        // Every version must be a dated release with exactly one build, for the product's
        // platform, that has a nonzero installed size.
        for (const vi::Version& version : p.versions) {
            EXPECT_GT(version.released, 0) << c.id;
            EXPECT_EQ(version.channel, vi::Channel::Release) << c.id;
            ASSERT_EQ(version.builds.size(), 1u) << c.id;
            EXPECT_EQ(version.builds[0].platform, c.platform) << c.id;
            EXPECT_GT(version.builds[0].installed, 0u) << c.id;
        }
    }
    EXPECT_EQ(product("com.vokra.basso").category, "instrument");
    EXPECT_EQ(product("com.vokra.vokra-tape-eq").category, "effect");
}

TEST_F(SampleCatalogueTest, InstrumentIsSplitIntoFormatPartsInTwoVersions) {
    const vi::Product& basso = product("com.vokra.basso");
    ASSERT_EQ(basso.versions.size(), 2u);
    // The basso versions are listed oldest first: the second compares greater.
    EXPECT_EQ(vi::compare_versions(basso.versions[1].version, basso.versions[0].version),
              std::strong_ordering::greater);
    for (const vi::Version& version : basso.versions) {
        const vi::Build& build = version.builds[0];
        EXPECT_EQ(build.formats, (std::vector<std::string_view>{"clap", "vst3"}));
        // The parts run clap, vst3, and then the shared part with no format.
        ASSERT_EQ(build.parts.size(), 3u);
        EXPECT_EQ(build.parts[0].format, "clap");
        EXPECT_EQ(build.parts[1].format, "vst3");
        EXPECT_EQ(build.parts[2].format, std::nullopt);

        const auto clap = entries_of(build.parts[0].file);
        EXPECT_EQ(top_entries(clap), std::set<std::string>{"Basso"});
        EXPECT_TRUE(find_entry(clap, "Basso/Basso.clap/Contents/Info.plist"));
        EXPECT_FALSE(find_entry(clap, "Basso/Basso.vst3"));
        EXPECT_TRUE(
            find_entry(entries_of(build.parts[1].file), "Basso/Basso.vst3/Contents/Info.plist"));
        const auto common = entries_of(build.parts[2].file);
        EXPECT_TRUE(find_entry(common, "Basso/Basso.control-map.json"));
        EXPECT_TRUE(find_entry(common, "Basso/Basso.presets/Deep Sub.vkpreset"));

        const auto whole = entries_of(build.file);
        // Each part here lies under the Basso top folder. Across the three parts that folder
        // appears three times but only once in the whole archive, which accounts for the 2 taken
        // off.
        EXPECT_EQ(whole.size(),
                  clap.size() + entries_of(build.parts[1].file).size() + common.size() - 2)
            << "the whole archive holds every part, the shared folder once";
    }
}

TEST_F(SampleCatalogueTest, EffectHoldsBothBundlesInOneArchive) {
    const vi::Build& build = product("com.vokra.vokra-tape-eq").versions.at(0).builds[0];
    // With no parts, both bundles, the control map and the presets come in the single build file.
    EXPECT_TRUE(build.parts.empty());
    EXPECT_EQ(top_entries(entries_of(build.file)),
              (std::set<std::string>{"Tape EQ.clap", "Tape EQ.control-map.json", "Tape EQ.presets",
                                     "Tape EQ.vst3"}));
}

TEST_F(SampleCatalogueTest, ContentServesTheInstrumentFromATarGz) {
    const vi::Product& sounds = product("com.vokra.basso-sounds");
    EXPECT_EQ(sounds.folder, "basso-sounds");
    EXPECT_EQ(sounds.serves, std::vector<std::string_view>{"com.vokra.basso"});
    const std::string_view file = sounds.versions.at(0).builds[0].file;
    EXPECT_EQ(archive_format_of(file), ArchiveFormat::TarGz);
    const auto entries = entries_of(file);
    // The sample must exist as an entry, and its data must begin with RIFF.
    const ArchiveEntry* sample = find_entry(entries, "Basso Sounds/Samples/Sub C1.wav");
    ASSERT_TRUE(sample);
    EXPECT_TRUE(sample->data.starts_with("RIFF"));
}

TEST_F(SampleCatalogueTest, AppBundleCarriesItsLauncherEntryAndProgram) {
    const vi::Product& app = product("com.vokra.loop-lab");
    const auto entries = entries_of(app.versions.at(0).builds[0].file);
    EXPECT_EQ(top_entries(entries), std::set<std::string>{"Loop Lab.app"});
    // The launcher inside the bundle is named after the product's name, and it must hold an Exec=
    // line that is not its first line.
    const ArchiveEntry* launcher =
        find_entry(entries, "Loop Lab.app/" + std::string(app.name) + ".desktop");
    ASSERT_TRUE(launcher);
    EXPECT_NE(launcher->data.find("\nExec="), std::string::npos);
    // The program, also named after the product, must be an executable shell script.
    const ArchiveEntry* program = find_entry(entries, "Loop Lab.app/" + std::string(app.name));
    ASSERT_TRUE(program);
    EXPECT_EQ(program->mode, 0755u);
    EXPECT_TRUE(program->data.starts_with("#!/bin/sh\n"));

    const auto tool = entries_of(product("com.vokra.sample-trim").versions.at(0).builds[0].file);
    // The tool comes with no bundle: its archive has a readme and the program at top level.
    EXPECT_EQ(top_entries(tool), (std::set<std::string>{"README.txt", "sampletrim"}));
}

TEST_F(SampleCatalogueTest, ProgramOffersANewerVersionHoldingItsBundle) {
    const vi::Product& daxel = product("com.vokra.vokra-daxel");
    // Takes the first version that compares greater than 0.1.9; the test needs at least one.
    const auto newer =
        std::find_if(daxel.versions.begin(), daxel.versions.end(), [](const vi::Version& v) {
            return vi::compare_versions(v.version, "0.1.9") == std::strong_ordering::greater;
        });
    ASSERT_NE(newer, daxel.versions.end());
    const auto entries = entries_of(newer->builds[0].file);
    const std::set<std::string> top = top_entries(entries);
    ASSERT_EQ(top.size(), 1u);
    // The archive has one top folder holding the app bundle. The program inside must be executable
    // and contain its own version.
    const ArchiveEntry* program =
        find_entry(entries, *top.begin() + "/Vokra Daxel.app/Contents/MacOS/vokra-daxel");
    ASSERT_TRUE(program);
    EXPECT_EQ(program->mode, 0755u);
    EXPECT_NE(program->data.find("vokra-daxel " + std::string(newer->version)), std::string::npos);
}

TEST_F(SampleCatalogueTest, EveryArchiveUnpacksWithTheProgramsUnpackerToItsEntries) {
    // The set means an archive named by several records is unpacked only once.
    std::set<std::string> files;
    for (const vi::Product& product : index.products)
        for (const vi::Version& version : product.versions)
            for (const vi::Build& build : version.builds) {
                files.emplace(build.file);
                for (const vi::Part& part : build.parts) files.emplace(part.file);
            }
    for (const std::string& file : files) {
        const TempFolder staging;
        // Each archive goes into a fresh staging folder through the program's own unpack, and the
        // result is compared with what the test kit's reader lists.
        const auto unpacked = vokra_daxel::unpack(folder / file, staging.path());
        ASSERT_TRUE(unpacked) << file << ": " << unpacked.error().text();
        for (const ArchiveEntry& entry : entries_of(file)) {
            const auto path = staging / entry.path;
            if (entry.type == ArchiveEntry::Type::Folder) {
                EXPECT_TRUE(std::filesystem::is_directory(path)) << file << ": " << entry.path;
                continue;
            }
            // Only folders and files are allowed here; any other entry type, such as a link, stops
            // the test.
            ASSERT_EQ(entry.type, ArchiveEntry::Type::File) << file << ": " << entry.path;
            EXPECT_EQ(file_text(path), entry.data) << file << ": " << entry.path;
            // Only the owner's execute bit is compared: it must be set on disk exactly when 0100
            // is set in the entry's mode.
            const auto permissions =
                std::filesystem::status(path).permissions() & std::filesystem::perms::owner_exec;
            EXPECT_EQ(permissions != std::filesystem::perms::none, (entry.mode & 0100) != 0)
                << file << ": " << entry.path;
        }
    }
}

}  // namespace
}  // namespace vokra_daxel_testkit

/*
 * Tests Engine::download against the test service. The fixture builds a catalogue with one
 * product, serves it, and keeps the build's file, size, SHA-256 and archive bytes. Each test then
 * changes the service's answer, the disk or the process limits before downloading. It checks the
 * result and the exact contents of the downloads folder. Across these tests, a finished archive
 * appears under its own name only when its size and digest match the index. A cut-off transfer
 * leaves a ".partial" file, and other failures leave the folder empty.
 */
#include <sys/resource.h>

#include <csignal>

#include "index/digest.hpp"
#include "tools/testkit/engine_fixture.hpp"
#include "tools/testkit/without_threads.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using vokra_daxel_test_service::Answer;

// The nested folders show that only the last piece of the path names the stored file.
constexpr const char* archive_path = "deep/er/synth-1.0.zip";

class DownloadTest : public EngineTest {
protected:
    // One plugin product at version 1.0, whose archive holds a single CLAP file; `bytes` is the
    // archive exactly as served, used to check what lands on disk.
    DownloadTest()
        : catalogue(kit::build_catalogue(kit::CataloguePlan{
              .products = {single_product("com.vokra.synth", "synth", idx::Kind::Plugin, "1.0",
                                          archive_path,
                                          {kit::file_entry("Synth.clap/binary", "clap")})}})),
          build(kit::build_of(catalogue.index, "com.vokra.synth", "1.0")),
          bytes(catalogue.archives.at(archive_path)) {
        // Served from construction on, so tests that override the answer for archive_path replace
        // this default.
        serve(catalogue);
    }

    // Passes the indexed size and digest, which the engine checks the body against.
    Result<fs::path> download(Engine& engine) {
        return engine.download(build.file, build.size, build.sha256);
    }
    fs::path downloads() const { return places.home / "downloads"; }

    kit::Catalogue catalogue;
    idx::Build build;
    std::string bytes;
};

TEST_F(DownloadTest, ArchiveIsStoredUnderTheLastPieceOfItsPath) {
    Engine engine = open_engine();
    const fs::path stored = must(download(engine));
    EXPECT_EQ(stored, downloads() / "synth-1.0.zip");
    EXPECT_EQ(tree(downloads()), (std::map<std::string, std::string>{{"synth-1.0.zip", bytes}}));
}

TEST_F(DownloadTest, ExistingFileOfTheSameNameIsReplaced) {
    fs::create_directories(downloads());
    write_file(downloads() / "synth-1.0.zip", "an older download");
    Engine engine = open_engine();
    must(download(engine));
    EXPECT_EQ(file_text(downloads() / "synth-1.0.zip"), bytes);
}

// A body that is not the file the index names leaves nothing in the downloads folder.
struct BadBody {
    const char* name;
    Answer (*answer)(std::string archive);  // the answer made from the archive's right bytes
};

// Runs the same test once for each bad body in the list below.
class DownloadBadBodyTest : public DownloadTest, public ::testing::WithParamInterface<BadBody> {};

// Short, long, altered, endless and gigabyte-sized bodies all end as the same error, so an endless
// body must not keep the download waiting forever.
TEST_P(DownloadBadBodyTest, FailsAsNotTheIndexedFileAndLeavesNothing) {
    service.answer(archive_path, GetParam().answer(bytes));
    Engine engine = open_engine();

    const auto downloaded = download(engine);

    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error().text(),
              "the archive can't be unpacked: synth-1.0.zip isn't the file the index names (size "
              "or SHA-256)");
    EXPECT_TRUE(tree(downloads()).empty());
}

// The last argument names each instance after its BadBody name.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DownloadBadBodyTest,
    ::testing::Values(
        BadBody{"OneByteShort",
                [](std::string a) { return Answer::bytes(200, a.substr(0, a.size() - 1)); }},
        BadBody{"DigestDiffers",
                [](std::string a) { return a[a.size() / 2] ^= 1, Answer::bytes(200, a); }},
        BadBody{"OneByteLong", [](std::string a) { return Answer::bytes(200, a + "!"); }},
        BadBody{"Endless", [](std::string) { return Answer::endless_body(); }},
        BadBody{"FarTooLong",
                [](std::string) { return Answer::generated(std::uint64_t{1} << 30); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadTest, BodyCutOffIsUnreachableAndTheNextAttemptStartsAfresh) {
    // The service stops after half the archive, which the test expects as an unreachable service,
    // with that half kept in the ".partial" file.
    service.answer(archive_path, Answer::bytes(200, bytes).cut_short(bytes.size() / 2));
    Engine engine = open_engine();

    const auto cut = download(engine);

    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().is<Error::Unreachable>()) << cut.error().text();
    EXPECT_EQ(tree(downloads()),
              (std::map<std::string, std::string>{
                  {"synth-1.0.zip.partial", bytes.substr(0, bytes.size() / 2)}}));

    // With the override gone the served catalogue answers again; the full archive then replaces
    // the half-written partial, and no ".partial" remains.
    service.forget(archive_path);
    must(download(engine));
    EXPECT_EQ(tree(downloads()), (std::map<std::string, std::string>{{"synth-1.0.zip", bytes}}));
}

// A 404 is a wrong answer from the service, and no partial file is written for it.
TEST_F(DownloadTest, StatusOutsideSuccessIsAnsweredWronglyAndWritesNothing) {
    service.answer(archive_path, Answer::bytes(404, "no such file"));
    Engine engine = open_engine();
    const auto downloaded = download(engine);
    ASSERT_FALSE(downloaded);
    EXPECT_TRUE(downloaded.error().is<Error::AnsweredWrongly>()) << downloaded.error().text();
    EXPECT_TRUE(tree(downloads()).empty());
}

TEST_F(DownloadTest, DownloadFolderThatCantBeMadeIsNamed) {
    Engine engine = open_engine();
    // Written after the engine is open, so the failure comes from the download making its folder,
    // and the error's context names that folder.
    write_file(downloads(), "a file in the way");
    const auto downloaded = download(engine);
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error().as<Error::Io>().context, downloads().native());
}

// A partial file planted as a link (or a leftover) is replaced by a new file: the link's
// target is never written.
TEST_F(DownloadTest, PartialFilePlantedAsALinkLeavesItsTargetAlone) {
    fs::create_directories(downloads());
    write_file(temp / "precious", "the user's file");
    fs::create_symlink(temp / "precious", downloads() / "synth-1.0.zip.partial");
    Engine engine = open_engine();

    must(download(engine));

    EXPECT_EQ(file_text(temp / "precious"), "the user's file");
    EXPECT_EQ(tree(downloads()), (std::map<std::string, std::string>{{"synth-1.0.zip", bytes}}));
}

// Writing the archive to the disk fails (here: a file size limit of 100 bytes): that is the
// disk's failure at the partial file, not the service's.
TEST_F(DownloadTest, FailedWriteOfThePartialFileIsADiskErrorNamingIt) {
    // The archive must exceed the 100-byte limit for the write to fail.
    ASSERT_GT(bytes.size(), 100u);
    Engine engine = open_engine();
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the test
    // process.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto downloaded = download(engine);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error().text(),
              display(downloads() / "synth-1.0.zip.partial") + ": File too large (os error 27)");
}

// Where the system starts no thread beside the transfer, the calling thread hashes what it
// writes: the same file, and the same failure for a body that is not the indexed file.
TEST_F(DownloadTest, SystemThatStartsNoThreadHashesOnTheCallingThread) {
    // Several pieces more than may wait for the digest, and a last one that is not whole.
    std::string big(7 * 1024 * 1024 + 321, '\0');
    // Deterministic, varying bytes, so a flipped byte changes the digest.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 5);
    std::string flipped = big;
    flipped[flipped.size() / 2] ^= 1;
    // The digest of `big` is passed instead of the build's; `flipped` has the same size, so only
    // the digest tells them apart.
    const std::string sha256 = vokra_daxel_index::sha256_of(big);
    Engine engine = open_engine();
    // The download runs in a child process and gives its path or error text as a string.
    const auto download_in_a_process_without_threads = [&](const std::string& body) {
        service.answer(archive_path, Answer::bytes(200, body));
        return kit::in_a_process_without_threads([&] {
            const auto downloaded = engine.download(build.file, big.size(), sha256);
            return downloaded ? downloaded->native() : downloaded.error().text();
        });
    };

    const std::string failed = download_in_a_process_without_threads(flipped);
    // The child gives "<no filter>" when the kernel can't take its system-call filter, and the
    // test is then skipped.
    if (failed == "<no filter>") GTEST_SKIP() << "the kernel takes no system-call filter";
    EXPECT_EQ(failed,
              "the archive can't be unpacked: synth-1.0.zip isn't the file the index names (size "
              "or SHA-256)");
    EXPECT_TRUE(tree(downloads()).empty());

    // After the failed attempt, the same engine downloads the right body and stores it under the
    // archive's name.
    EXPECT_EQ(download_in_a_process_without_threads(big), (downloads() / "synth-1.0.zip").native());
    EXPECT_EQ(tree(downloads()), (std::map<std::string, std::string>{{"synth-1.0.zip", big}}));
}

}  // namespace
}  // namespace vokra_daxel::testing

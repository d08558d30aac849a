/*
 * Tests how Engine::refresh, and need_index and status built on it, fetch and accept a signed
 * catalogue from a local test service. Each test serves a catalogue made by catalogue_of, opens an
 * engine on the fixture's places, calls one method, then checks three things: the returned
 * IndexStatus or error, the index the engine holds in memory, and the state file on disk.
 * Comparing inodes shows whether the state file was rewritten at all, which equal text cannot
 * show. The parameterised suite spoils the answer for one of the two fetched files and checks that
 * the earlier index and state survive.
 */
#include <sys/stat.h>

#include "installer/core/constants.hpp"
#include "tools/test-service/socket.hpp"
#include "tools/testkit/engine_fixture.hpp"

namespace vokra_daxel::testing {
namespace {

namespace fs = std::filesystem;
using vokra_daxel_test_service::Answer;

// Builds a one-product catalogue at the given sequence. The version argument lets a later
// catalogue differ in content at an equal or lower sequence, which the equal- and older-sequence
// tests read back through rows().
kit::Catalogue catalogue_of(std::uint64_t sequence, std::string version = "1.0.0") {
    kit::CataloguePlan plan{.sequence = sequence,
                            .products = {single_product(
                                "com.vokra.synth", "synth", idx::Kind::Plugin, std::move(version),
                                "synth.zip", {kit::file_entry("Synth.clap/binary", "clap")})}};
    return kit::build_catalogue(plan);
}

// The identity of the file: a rewrite renames a new file into place.
ino_t inode_of(const fs::path& path) {
    // A path that stat can't reach gives inode 0, so a missing file compares as 0 and the check
    // does not throw.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The address of a port nothing listens on: held bound and never listened on, so that no other
// program's service can appear there while the test runs.
std::string closed_port_base() {
    return "http://127.0.0.1:" + std::to_string(vokra_daxel_test_service::held_closed_port()) + "/";
}

class EngineRefreshTest : public EngineTest {
protected:
    // The file whose inode and text the tests compare before and after a refresh.
    fs::path state_file() const { return places.home / "state.json"; }
};

// The fetched list shows that index.json is requested before index.sig, and that a fresh engine
// asks for nothing else.
TEST_F(EngineRefreshTest, AcceptedIndexIsHeldAndItsSequenceWritten) {
    serve(catalogue_of(7));
    Engine engine = open_engine();

    const IndexStatus status = must(engine.refresh());

    EXPECT_TRUE(status.online);
    EXPECT_FALSE(status.offline);
    EXPECT_EQ(status.index_sequence, 7u);
    ASSERT_TRUE(engine.index);
    EXPECT_EQ(engine.index->products.at(0).id, "com.vokra.synth");
    EXPECT_EQ(must(read_state(places.home)).last_sequence, 7u);
    EXPECT_EQ(fetched(), (std::vector<std::string>{"index.json", "index.sig"}));
}

// The index_sequence of 12 comes only from last_sequence in the hand-written state, since no index
// is held; an offline refresh must leave that file's inode and bytes alone.
TEST_F(EngineRefreshTest, ClosedPortIsOfflineAndWritesNothing) {
    const std::string closed_base = closed_port_base();
    fs::create_directories(places.home);
    write_file(places.home / "state.json", R"({"install_id": "x", "last_sequence": 12})");
    Engine engine = must(Engine::open(places, Http(closed_base)));
    const ino_t written = inode_of(state_file());
    const std::string before = state_text();

    const IndexStatus status = must(engine.refresh());

    EXPECT_FALSE(status.online);
    ASSERT_TRUE(status.offline);
    EXPECT_FALSE(status.offline->empty());
    EXPECT_EQ(status.index_sequence, 12u);
    EXPECT_FALSE(engine.index);
    EXPECT_EQ(inode_of(state_file()), written);
    EXPECT_EQ(state_text(), before);
}

// The index itself arrives, but failing to connect for the signature still counts as offline
// rather than as an error, and the unverified index is not held.
TEST_F(EngineRefreshTest, SignatureWhoseConnectionCantBeOpenedIsOffline) {
    const std::string closed_base = closed_port_base();
    serve(catalogue_of(2));
    service.answer("index.sig", Answer::redirect(302, closed_base + "index.sig"));
    Engine engine = open_engine();

    const IndexStatus status = must(engine.refresh());

    EXPECT_FALSE(status.online);
    EXPECT_TRUE(status.offline);
    EXPECT_FALSE(engine.index);
}

// A body cut off at 0 bytes makes the service unreachable for practical purposes. A fresh state
// has a null last_sequence, so no sequence is reported.
TEST_F(EngineRefreshTest, NeverAcceptedIndexReportsNoSequenceWhenOffline) {
    service.answer("index.json", Answer::bytes(200, "{").cut_short(0));
    Engine engine = open_engine();
    const IndexStatus status = must(engine.refresh());
    EXPECT_FALSE(status.online);
    EXPECT_FALSE(status.index_sequence);
}

// How the service answers one of the two files, and what the refresh makes of it.
struct AnswerCase {
    const char* name;
    const char* path;
    Answer answer;
    bool offline;              // else an error
    const char* text;          // part of the offline text or of the error's text
    bool signature_requested;  // whether "index.sig" was asked for at all
};

class EngineRefreshAnswerTest : public EngineRefreshTest,
                                public ::testing::WithParamInterface<AnswerCase> {};

// Sequence 3 is accepted first. Sequence 4 is then served with one file spoiled, and it must never
// replace 3 in memory or on disk. Counting requests before the refresh shows whether a bad
// index.json stops the refresh before the signature is asked for.
TEST_P(EngineRefreshAnswerTest, KeepsTheEarlierIndexAndState) {
    const AnswerCase& c = GetParam();
    serve(catalogue_of(3));
    Engine engine = online_engine();
    const std::string before = state_text();
    const ino_t written = inode_of(state_file());
    serve(catalogue_of(4, "2.0.0"));
    service.answer(c.path, c.answer);
    const std::size_t asked_before = fetched().size();

    const auto status = engine.refresh();

    if (c.offline) {
        ASSERT_TRUE(status) << status.error().text();
        EXPECT_FALSE(status->online);
        ASSERT_TRUE(status->offline);
        EXPECT_NE(status->offline->find(c.text), std::string::npos) << *status->offline;
        EXPECT_EQ(status->index_sequence, 3u);
    } else {
        ASSERT_FALSE(status);
        EXPECT_TRUE(status.error().is<Error::AnsweredWrongly>()) << status.error().text();
        EXPECT_NE(status.error().text().find(c.text), std::string::npos) << status.error().text();
    }
    ASSERT_TRUE(engine.index);
    EXPECT_EQ(engine.index->sequence, 3u);
    EXPECT_EQ(engine.state.last_sequence, 3u);
    EXPECT_EQ(state_text(), before);
    EXPECT_EQ(inode_of(state_file()), written);
    // For example, IndexNotFound adds one request (index.json only), while SignatureNotFound adds
    // two.
    EXPECT_EQ(fetched().size() - asked_before, c.signature_requested ? 2u : 1u);
}

// A 404 is an error. A body that breaks off, or one that never ends, is offline; endless bodies
// are cut at 65536 bytes for the signature and 268435456 for the index. An empty text matches any
// offline text, since find("") returns 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, EngineRefreshAnswerTest,
    ::testing::Values(AnswerCase{"IndexNotFound", "index.json", Answer::bytes(404, "gone"), false,
                                 "404", false},
                      AnswerCase{"SignatureNotFound", "index.sig", Answer::bytes(404, "gone"),
                                 false, "404", true},
                      AnswerCase{"IndexBreaksOff", "index.json",
                                 Answer::generated(5000).cut_short(100), true, "", false},
                      AnswerCase{"SignatureBreaksOff", "index.sig",
                                 Answer::generated(200).cut_short(10), true, "", true},
                      AnswerCase{"SignatureEndless", "index.sig", Answer::endless_body(), true,
                                 "longer than 65536 bytes", true},
                      AnswerCase{"IndexEndless", "index.json", Answer::endless_body(), true,
                                 "longer than 268435456 bytes", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Sequence 4 is lower than the accepted 5, so it is refused as Older even though it carries a
// newer version. rows() still shows 1.0.0, and the state keeps 5.
TEST_F(EngineRefreshTest, OlderSequenceIsRefusedAndTheEarlierIndexStaysInUse) {
    serve(catalogue_of(5));
    Engine engine = online_engine();
    serve(catalogue_of(4, "9.0.0"));

    const auto refused = engine.refresh();

    ASSERT_FALSE(refused);
    ASSERT_TRUE(refused.error().is<Error::Index>());
    EXPECT_TRUE(refused.error().as<Error::Index>().error.is<idx::Error::Older>());
    EXPECT_EQ(engine.index->sequence, 5u);
    EXPECT_EQ(must(engine.rows()).at(0).newest, "1.0.0");
    EXPECT_EQ(must(read_state(places.home)).last_sequence, 5u);
}

// An equal sequence is not refused, so the newer content at sequence 5 replaces the held index.
TEST_F(EngineRefreshTest, EqualSequenceIsAccepted) {
    serve(catalogue_of(5));
    Engine engine = online_engine();
    serve(catalogue_of(5, "1.1.0"));

    EXPECT_TRUE(must(engine.refresh()).online);
    EXPECT_EQ(must(engine.rows()).at(0).newest, "1.1.0");
}

// An accepted index whose sequence the state records already changes nothing on disk; a new
// sequence is written.
TEST_F(EngineRefreshTest, StateIsWrittenOnlyWhenTheSequenceChanges) {
    // online_engine has already accepted sequence 5, so this is the state text the later refreshes
    // must leave in place.
    serve(catalogue_of(5));
    Engine engine = online_engine();
    const std::string before = state_text();

    // Written once more for the previous copy to hold it too (as two writes leave it); then
    // the same sequence writes nothing.
    ASSERT_TRUE(must(engine.refresh()).online);
    EXPECT_EQ(file_text(places.home / "state.json.previous"), before);
    const ino_t written = inode_of(state_file());
    ASSERT_TRUE(must(engine.refresh()).online);
    EXPECT_EQ(inode_of(state_file()), written);
    EXPECT_EQ(state_text(), before);

    // A new sequence forces a write: the inode changes, and the previous copy keeps the sequence-5
    // text that the write moved aside.
    serve(catalogue_of(6));
    ASSERT_TRUE(must(engine.refresh()).online);
    EXPECT_NE(inode_of(state_file()), written);
    EXPECT_EQ(must(read_state(places.home)).last_sequence, 6u);
    EXPECT_EQ(file_text(places.home / "state.json.previous"), before);
}

// The catalogue is signed by a key outside the engine's trusted keys, so refresh fails as
// Untrusted. Nothing is held, and last_sequence stays empty.
TEST_F(EngineRefreshTest, IndexSignedByAnotherKeyIsRefused) {
    service.set_files(kit::catalogue_files(catalogue_of(1), kit::other_key_seed()));
    Engine engine = open_engine();
    const auto refused = engine.refresh();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().as<Error::Index>().error.is<idx::Error::Untrusted>());
    EXPECT_FALSE(engine.index);
    EXPECT_FALSE(engine.state.last_sequence);
}

// A folder at the partial path makes the state write fail, yet the index and last_sequence are
// already updated in memory to 9. The failure only reports that the disk lags behind.
TEST_F(EngineRefreshTest, StateWriteFailureKeepsTheAcceptedIndexInUse) {
    serve(catalogue_of(9));
    Engine engine = open_engine();
    fs::create_directories(places.home / "state.json.partial");

    const auto refreshed = engine.refresh();

    ASSERT_FALSE(refreshed);
    EXPECT_TRUE(refreshed.error().is<Error::Io>());
    ASSERT_TRUE(engine.index);
    EXPECT_EQ(engine.index->sequence, 9u);
    EXPECT_EQ(engine.state.last_sequence, 9u);
}

// With no index held and the service offline, need_index turns offline into an Unreachable error
// whose text starts with the fixed prefix.
TEST_F(EngineRefreshTest, NeedingAnIndexWithNoneHeldAndTheServiceOfflineIsUnreachable) {
    service.answer("index.json", Answer::bytes(200, "{").cut_short(0));
    Engine engine = open_engine();

    const auto failed = engine.need_index();

    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<Error::Unreachable>()) << failed.error().text();
    EXPECT_TRUE(failed.error().text().starts_with("the daxel's service can't be reached: "));
    EXPECT_FALSE(engine.index);
}

// Once an index is held, an offline refresh inside need_index is tolerated and the held sequence 3
// stays.
TEST_F(EngineRefreshTest, NeedingAnIndexWhileOneIsHeldToleratesAnOfflineService) {
    serve(catalogue_of(3));
    Engine engine = open_engine();
    must(engine.need_index());
    ASSERT_TRUE(engine.index);

    service.answer("index.json", Answer::bytes(200, "{").cut_short(0));
    must(engine.need_index());
    EXPECT_EQ(engine.index->sequence, 3u);
}

// A 404 is an error, not offline, so need_index passes AnsweredWrongly through instead of
// reporting Unreachable.
TEST_F(EngineRefreshTest, NeedingAnIndexPassesTheRefreshsErrorOn) {
    service.answer("index.json", Answer::bytes(404, "gone"));
    Engine engine = open_engine();

    const auto failed = engine.need_index();

    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<Error::AnsweredWrongly>()) << failed.error().text();
}

// The formats and installed record are set only in memory before status runs. status must report
// them as they stand, alongside the refresh result, and it writes the accepted sequence 7 to disk.
TEST_F(EngineRefreshTest, StatusIsTheRefreshWithTheInstallationTheFormatsAndTheFolders) {
    serve(catalogue_of(7));
    Engine engine = open_engine();
    engine.state.formats = std::vector<Format>{Format::Vst3};
    engine.state.installed["com.vokra.synth"] = Installed{"1.0.0", true, {places.clap / "S.clap"}};

    const Status status = must(engine.status());

    EXPECT_EQ(status.version, program_version);
    EXPECT_EQ(status.platform, program_platform);
    EXPECT_TRUE(status.index.online);
    EXPECT_EQ(status.index.index_sequence, 7u);
    EXPECT_EQ(status.install_id, engine.state.install_id);
    EXPECT_EQ(status.install_id.size(), 32u);
    EXPECT_EQ(status.installed, engine.state.installed);
    EXPECT_EQ(status.formats, std::vector<Format>{Format::Vst3});
    EXPECT_TRUE(status.missing.empty());
    EXPECT_EQ(status.places.home, places.home);
    EXPECT_EQ(status.places.content, places.content);
    EXPECT_EQ(must(read_state(places.home)).last_sequence, 7u);
}

// An offline service gives a status without error. A fresh state reports both Clap and Vst3 as
// formats.
TEST_F(EngineRefreshTest, StatusOfAnOfflineServiceIsNoError) {
    service.answer("index.json", Answer::bytes(200, "{").cut_short(0));
    Engine engine = open_engine();

    const Status status = must(engine.status());

    EXPECT_FALSE(status.index.online);
    EXPECT_TRUE(status.index.offline);
    EXPECT_EQ(status.index.index_sequence, std::nullopt);
    EXPECT_EQ(status.formats, (std::vector<Format>{Format::Clap, Format::Vst3}));
}

}  // namespace
}  // namespace vokra_daxel::testing

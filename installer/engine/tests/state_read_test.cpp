/*
 * Tests how read_state turns the files in a home folder into a State. A readable state.json is
 * returned and left byte for byte. An unreadable one makes state.json.previous serve if that copy
 * reads, with nothing moved; otherwise it is moved to state.json.broken, replacing any earlier
 * broken file, and the empty State is returned. With no files at all the empty state comes back
 * and nothing is created. try_read_state gives std::nullopt for any failure, while read_state
 * reports a folder it can't look into, or a move aside that fails, as an error.
 */
#include <gtest/gtest.h>

#include "installer/engine/state.hpp"
#include "installer/files/read_file.hpp"
#include "tools/testkit/pipe_feeder.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel {
namespace {

using testing::file_text;
using testing::TempFolder;
using testing::write_file;

// install_id is the only member a document must have, as "{}" among the unreadable documents
// shows.
const char* const minimal = R"({"install_id": "abc"})";

// nested_arrays(3) gives "[[[]]]"; placed inside the outer object, depth 127 makes 128 levels, the
// most that read, and depth 128 makes 129, which are refused.
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

State state_with_id(std::string id) {
    State state;
    state.install_id = std::move(id);
    return state;
}

// A read that finds nothing writes nothing, not even an empty state or a previous copy.
TEST(StateFileTest, NoFilesGiveTheEmptyStateAndCreateNothing) {
    TempFolder home;
    const auto state = read_state(home.path());
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, State{});
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST(StateFileTest, ReadableDocumentsAndWhatTheyGive) {
    State full;
    full.install_id = "abc";
    // This is the largest unsigned 64-bit value, so last_sequence reads its full range from text.
    full.last_sequence = 18446744073709551615u;
    // Fields in order version, kept, paths; the document below leaves "kept" out, so it reads as
    // false.
    full.installed["com.vokra.basso"] = {"1.0", false, {"/a", "/b"}};
    full.formats = std::vector<Format>{Format::Vst3, Format::Clap};

    State later_wins = state_with_id("abc");
    // When a product id repeats inside "installed", the later entry wins, while a repeated
    // install_id makes the whole document unreadable.
    later_wins.installed["x"] = {"2", true, {}};

    const struct {
        std::string document;
        State state;
    } cases[] = {
        {minimal, state_with_id("abc")},
        {R"({"install_id": "abc", "last_sequence": null, "formats": null})", state_with_id("abc")},
        {R"({"installed": {}, "install_id": "abc", "written_by": {"another": ["build", 1.5]}})",
         state_with_id("abc")},
        {R"({"install_id": "abc", "last_sequence": 18446744073709551615, "formats": ["vst3", "clap"],
             "installed": {"com.vokra.basso": {"paths": ["/a", "/b"], "version": "1.0"}}})",
         full},
        {R"({"install_id": "abc", "installed": {"x": {"version": "1", "paths": []},
                                                "x": {"version": "2", "kept": true, "paths": []}}})",
         later_wins},
        // An empty choice is never stored (it is refused), so one read is no choice: both
        // formats are in effect, not none.
        {R"({"install_id": "abc", "formats": []})", state_with_id("abc")},
        {"\t\r\n {\"install_id\": \"abc\"} \n", state_with_id("abc")},
        // 128 levels of nesting read.
        {R"({"install_id": "abc", "deep": )" + nested_arrays(127) + "}", state_with_id("abc")},
    };
    // Each case gets a fresh folder so no file from an earlier case can serve, and a successful
    // read must leave state.json exactly as written.
    for (const auto& c : cases) {
        TempFolder home;
        write_file(home / "state.json", c.document);
        const auto state = read_state(home.path());
        ASSERT_TRUE(state) << c.document;
        EXPECT_EQ(*state, c.state) << c.document;
        EXPECT_EQ(file_text(home / "state.json"), c.document);
    }
}

TEST(StateFileTest, UnreadableDocumentIsMovedToTheBrokenCopy) {
    // Each is refused for one reason: a wrong type or null where a value is required, a repeated
    // install_id, data after the object, a negative or quoted sequence, a format name in the wrong
    // case, a missing version or paths, a bad escape, a byte that isn't UTF-8, or too deep
    // nesting.
    const std::string documents[] = {
        "{}",
        "",
        "not json",
        R"({"install_id": 5})",
        R"({"install_id": null})",
        R"({"install_id": "abc", "install_id": "abc"})",
        R"({"install_id": "abc"} {})",
        R"({"install_id": "abc"},)",
        R"({"install_id": "abc", "installed": null})",
        R"({"install_id": "abc", "installed": []})",
        R"({"install_id": "abc", "last_sequence": -1})",
        R"({"install_id": "abc", "last_sequence": "1"})",
        R"({"install_id": "abc", "formats": ["clap", "VST3"]})",
        R"({"install_id": "abc", "formats": ["clap", null]})",
        R"({"install_id": "abc", "formats": "clap"})",
        R"({"install_id": "abc", "installed": {"x": {"version": "1"}}})",
        R"({"install_id": "abc", "installed": {"x": {"paths": []}}})",
        R"({"install_id": "abc", "installed": {"x": {"version": "1", "kept": null, "paths": []}}})",
        R"({"install_id": "abc", "installed": {"x": {"version": "1", "paths": null}}})",
        R"({"install_id": "abc", "installed": {"x": {"version": "1", "paths": [7]}}})",
        R"({"install_id": "abc", "x": [1, 2)",
        R"({"install_id": "ab\xyz"})",
        "{\"install_id\": \"\xff\"}",
        // 129 levels of nesting do not read.
        R"({"install_id": "abc", "deep": )" + nested_arrays(128) + "}",
    };
    // No previous copy exists here, so each document goes to the broken copy, overwriting the
    // older text there.
    for (const auto& document : documents) {
        TempFolder home;
        write_file(home / "state.json", document);
        write_file(home / "state.json.broken", "an earlier broken copy");
        const auto state = read_state(home.path());
        ASSERT_TRUE(state) << document;
        EXPECT_EQ(*state, State{}) << document;
        EXPECT_FALSE(std::filesystem::exists(home / "state.json")) << document;
        EXPECT_EQ(file_text(home / "state.json.broken"), document);
    }
}

TEST(StateFileTest, PreviousCopyServesWhenTheStateFileIsMissingOrDamaged) {
    // The empty text and the cut-off string can't be read, and nullptr stands for no state.json at
    // all; in each case the previous copy is what reads.
    for (const char* current :
         std::initializer_list<const char*>{"", "{\"install_id\": \"half", nullptr}) {
        TempFolder home;
        if (current) write_file(home / "state.json", current);
        write_file(home / "state.json.previous", R"({"install_id": "from previous"})");
        const auto state = read_state(home.path());
        ASSERT_TRUE(state);
        EXPECT_EQ(*state, state_with_id("from previous"));
        // A damaged state file stays in place; nothing is moved aside.
        EXPECT_EQ(file_text(home / "state.json"), current ? current : "<missing>");
        EXPECT_FALSE(std::filesystem::exists(home / "state.json.broken"));
    }
}

// A pipe would stall every command and a device would fill memory: anything but a regular file
// of a bounded size reads as an unreadable file, unopened.
TEST(StateFileTest, PipesDevicesAndOverlongFilesReadAsUnreadable) {
    // Valid JSON padded with own_file_limit spaces, so only the size makes it unreadable.
    const std::string overlong =
        std::string(R"({"install_id": "overlong"})") + std::string(own_file_limit, ' ');
    for (const char* what : {"pipe", "link to /dev/zero", "overlong file"}) {
        SCOPED_TRACE(what);
        TempFolder home;
        const auto file = home / "state.json";
        // The feeder sits on the pipe so the test can tell whether reading ever opened it;
        // was_read must stay false.
        std::optional<testing::PipeFeeder> pipe;
        if (what == std::string("pipe")) {
            pipe.emplace(file, R"({"install_id": "from the pipe"})");
        } else if (what == std::string("link to /dev/zero")) {
            std::filesystem::create_symlink("/dev/zero", file);
        } else {
            write_file(file, overlong);
        }
        write_file(home / "state.json.previous", R"({"install_id": "from previous"})");
        EXPECT_EQ(try_read_state(file), std::nullopt);
        const auto state = read_state(home.path());
        ASSERT_TRUE(state);
        EXPECT_EQ(*state, state_with_id("from previous"));
        if (pipe) {
            EXPECT_FALSE(pipe->was_read());
        }

        // Without the previous copy the same file is moved aside; symlink_status checks the link
        // itself, since following it would reach /dev/zero.
        std::filesystem::remove(home / "state.json.previous");
        const auto moved = read_state(home.path());
        ASSERT_TRUE(moved);
        EXPECT_EQ(*moved, State{});
        EXPECT_TRUE(
            std::filesystem::exists(std::filesystem::symlink_status(home / "state.json.broken")));
    }
}

// A folder in place of state.json is moved aside whole and the empty state is returned.
TEST(StateFileTest, StateFileThatIsAFolderIsMovedAside) {
    TempFolder home;
    std::filesystem::create_directory(home / "state.json");
    const auto state = read_state(home.path());
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, State{});
    EXPECT_TRUE(std::filesystem::is_directory(home / "state.json.broken"));
}

// Asking for state.json below a regular file fails with the system's ENOTDIR text, naming the full
// path.
TEST(StateFileTest, FailuresToAskOrToMoveAsideAreReported) {
    TempFolder folder;
    write_file(folder / "file", "not a folder");
    const auto asked = read_state(folder / "file");
    ASSERT_FALSE(asked);
    EXPECT_EQ(asked.error().text(),
              display(folder / "file" / "state.json") + ": Not a directory (os error 20)");

    TempFolder home;
    write_file(home / "state.json", "{}");
    // A non-empty folder named state.json.broken blocks the move; the Io error names that folder
    // and state.json stays where it was.
    std::filesystem::create_directory(home / "state.json.broken");
    write_file(home / "state.json.broken" / "keep", "x");
    const auto moved = read_state(home.path());
    ASSERT_FALSE(moved);
    ASSERT_TRUE(moved.error().is<Error::Io>());
    EXPECT_EQ(moved.error().as<Error::Io>().context, display(home / "state.json.broken"));
    EXPECT_EQ(file_text(home / "state.json"), "{}");
}

// Quotes, backslashes, control characters, non-ASCII text and an empty path all survive writing
// and reading back through both readers.
TEST(StateFileTest, WrittenStateReadsBackUnchanged) {
    TempFolder home;
    State state;
    state.install_id = "0123456789abcdef0123456789abcdef";
    state.last_sequence = 0;
    state.installed["com.vokra.b\"asso\\"] = {"1.0-beta/2", true, {"/Ünïcode/\n\t\x01/x", ""}};
    state.installed["com.vokra.a"] = {"1", false, {}};
    state.formats = std::vector<Format>{Format::Clap};
    ASSERT_TRUE(write_state(home.path(), state));
    const auto read = read_state(home.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, state);
    EXPECT_EQ(try_read_state(home / "state.json"), state);
}

// A missing file, a folder and a document that doesn't read all give std::nullopt alike.
TEST(StateFileTest, TryReadGivesNoneForAnyFailure) {
    TempFolder home;
    EXPECT_EQ(try_read_state(home / "missing.json"), std::nullopt);
    EXPECT_EQ(try_read_state(home.path()), std::nullopt);
    write_file(home / "bad.json", "{}");
    EXPECT_EQ(try_read_state(home / "bad.json"), std::nullopt);
}

}  // namespace
}  // namespace vokra_daxel

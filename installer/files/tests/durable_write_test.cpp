/*
 * Tests how write_durably replaces a file through a ".partial" sibling while keeping its former
 * content as ".previous", and how write_durably_if_changed, with the KnownCopies it updates, skips
 * a write only while both copies still hold the same bytes. Each case works in its own TempFolder.
 * The ordering test records flushes and renames through platform::watch_files, and inode_of tells
 * a rewritten file from one left alone, since every real write renames a new file into place. The
 * failure cases check which path an Io error names and what each copy then holds on disk.
 */
#include "installer/files/durable_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "installer/platform/platform.hpp"
#include "tools/testkit/temp_folder.hpp"

namespace vokra_daxel {
namespace {

using testing::file_text;
using testing::TempFolder;
using testing::write_file;

// The extension is replaced by the given suffix; a name without one, as "state", just gains "."
// and the suffix.
TEST(DurableWriteTest, CompanionsReplaceTheExtension) {
    EXPECT_EQ(companion("/h/state.json", "json.previous"), "/h/state.json.previous");
    EXPECT_EQ(companion("/h/feedback.json", "json.partial"), "/h/feedback.json.partial");
    EXPECT_EQ(companion("state", "json.broken"), "state.json.broken");
}

// With no former file nothing is set aside, so no ".previous" appears, and the ".partial" file has
// taken the real name.
TEST(DurableWriteTest, WriteReplacesTheFileAndLeavesNoPartialFile) {
    TempFolder folder;
    const auto file = folder / "state.json";
    ASSERT_TRUE(write_durably(file, "first"));
    EXPECT_EQ(file_text(file), "first");
    EXPECT_FALSE(std::filesystem::exists(folder / "state.json.partial"));
    EXPECT_FALSE(std::filesystem::exists(folder / "state.json.previous"));
}

// A ".previous" left from before is overwritten by what the file held: after "first" and then
// "second" it holds "first", not "older".
TEST(DurableWriteTest, WriteKeepsThePreviousContent) {
    TempFolder folder;
    const auto file = folder / "state.json";
    write_file(folder / "state.json.previous", "older");
    ASSERT_TRUE(write_durably(file, "first"));
    ASSERT_TRUE(write_durably(file, "second"));
    EXPECT_EQ(file_text(file), "second");
    EXPECT_EQ(file_text(folder / "state.json.previous"), "first");
}

// The new content is flushed before it takes the file's name, and the folder holding the name
// is flushed once after it: when the write returns, a power cut leaves the new content.
TEST(DurableWriteTest, FolderIsFlushedOnceAfterTheNewContentTakesTheName) {
    TempFolder folder;
    const auto file = folder / "state.json";
    // This first write leaves a file to set aside, so the watched write below shows the rename to
    // ".previous".
    ASSERT_TRUE(write_durably(file, "first"));
    std::vector<std::string> seen;
    // Each event is recorded as text; any kind other than the three handled becomes "?", so an
    // unexpected event makes the list differ.
    platform::watch_files([&](const platform::FileEvent& event) {
        using Kind = platform::FileEvent::Kind;
        const auto name = [&](const std::filesystem::path& path) {
            return path == folder.path() ? std::string("the folder") : path.filename().string();
        };
        switch (event.kind) {
            case Kind::FlushFile: seen.push_back("flush file"); break;
            case Kind::FlushFolder: seen.push_back("flush " + name(event.path)); break;
            case Kind::Rename:
                seen.push_back("rename " + name(event.path) + " to " + name(event.to));
                break;
            default: seen.push_back("?");
        }
    });
    const auto written = write_durably(file, "second");
    // The watcher is replaced by an empty one before the checks, because a failing ASSERT leaves
    // the test at once and the lambda refers to this test's locals.
    platform::watch_files({});

    ASSERT_TRUE(written) << written.error().text();
    // The partial file is flushed, the current file moves to ".previous", the partial file takes
    // the name, and only then is the folder flushed, once.
    EXPECT_EQ(seen, (std::vector<std::string>{"flush file",
                                              "rename state.json to state.json.previous",
                                              "rename state.json.partial to state.json",
                                              "flush the folder"}));
}

TEST(DurableWriteTest, NewFileGetsReadAndWriteForEveryoneBeforeTheMask) {
    TempFolder folder;
    // A zero mask clears no bits, so the mode seen is the one the file was created with; the old
    // mask is restored at once.
    const mode_t mask = umask(0);
    const auto written = write_durably(folder / "state.json", "{}");
    umask(mask);
    ASSERT_TRUE(written);
    struct stat info {};
    ASSERT_EQ(stat((folder / "state.json").c_str(), &info), 0);
    // Only the permission bits are compared: 0666, read and write for all, and no execute bit.
    EXPECT_EQ(info.st_mode & 0777, 0666u);
}

TEST(DurableWriteTest, MissingFolderFailsNamingThePartialFile) {
    TempFolder folder;
    // The ".partial" file is created first, so a missing folder fails there and the error names
    // that path with the system's text for errno 2.
    const auto written = write_durably(folder / "missing" / "state.json", "{}");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(), display(folder / "missing" / "state.json.partial") +
                                          ": No such file or directory (os error 2)");
}

TEST(DurableWriteTest, FailedMoveToPreviousLeavesTheFileAndThePartialFile) {
    TempFolder folder;
    const auto file = folder / "state.json";
    write_file(file, "current");
    // A folder holding a file stands at the ".previous" name; a file can't be renamed over a
    // folder, so setting the current file aside fails.
    std::filesystem::create_directory(folder / "state.json.previous");
    write_file(folder / "state.json.previous" / "keep", "x");

    const auto written = write_durably(file, "new");
    ASSERT_FALSE(written);
    ASSERT_TRUE(written.error().is<Error::Io>());
    // The error names the ".previous" path; the current file keeps its content and the new bytes
    // remain in ".partial".
    EXPECT_EQ(written.error().as<Error::Io>().context, display(folder / "state.json.previous"));
    EXPECT_EQ(file_text(file), "current");
    EXPECT_EQ(file_text(folder / "state.json.partial"), "new");
}

// A partial file planted as a link to another file, or left behind, is replaced by a new file:
// the link's target keeps its content.
TEST(DurableWriteTest, PartialFilePlantedAsALinkLeavesItsTargetAlone) {
    TempFolder folder;
    write_file(folder / "precious", "the user's file");
    // The partial name is a link to the user's file before the write starts.
    std::filesystem::create_symlink(folder / "precious", folder / "state.json.partial");

    ASSERT_TRUE(write_durably(folder / "state.json", "new"));

    EXPECT_EQ(file_text(folder / "precious"), "the user's file");
    EXPECT_EQ(file_text(folder / "state.json"), "new");
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "state.json"));
    EXPECT_FALSE(std::filesystem::exists(folder / "state.json.partial"));
}

// The identity of a file: every write renames a new file into place.
ino_t inode_of(const std::filesystem::path& path) {
    // A path that can't be looked at gives 0, which differs from any real inode compared here.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A write of the bytes the file is known to hold is left out only while the file and its
// previous copy both hold them unchanged, as writing them twice leaves the two; other bytes are
// written durably, keeping the previous copy.
TEST(DurableWriteTest, KnownBytesAreNotWrittenAgainOnceBothCopiesHoldThem) {
    TempFolder folder;
    const auto file = folder / "state.json";
    const auto previous = folder / "state.json.previous";
    KnownCopies known;
    ASSERT_TRUE(write_durably_if_changed(file, "first", known));
    ASSERT_TRUE(known.file);
    // The digest is the one recorded for the bytes just written.
    EXPECT_EQ(known.file->sha256,
              "a7937b64b8caa58f03721bb6bacf5c78cb235febe0e70b1b84cd99541461a08e");
    // There was no former file, so no previous copy is known.
    EXPECT_FALSE(known.previous);

    // The previous copy does not hold the bytes yet: written again, both do.
    const ino_t first = inode_of(file);
    // The same bytes are still written, since ".previous" does not hold them; the new inode shows
    // a rename took place.
    ASSERT_TRUE(write_durably_if_changed(file, "first", known));
    EXPECT_NE(inode_of(file), first);
    EXPECT_EQ(file_text(previous), "first");
    ASSERT_TRUE(known.previous);

    const ino_t both = inode_of(file);
    const ino_t both_previous = inode_of(previous);
    // Now both copies hold "first", so nothing is written and neither inode changes.
    ASSERT_TRUE(write_durably_if_changed(file, "first", known));
    EXPECT_EQ(inode_of(file), both);
    EXPECT_EQ(inode_of(previous), both_previous);

    // Other bytes are written; what is known then matches what known_file computes from each copy
    // on disk.
    ASSERT_TRUE(write_durably_if_changed(file, "second", known));
    EXPECT_EQ(file_text(file), "second");
    EXPECT_EQ(file_text(previous), "first");
    EXPECT_EQ(known.file->sha256, known_file(file, "second")->sha256);
    EXPECT_EQ(known.previous->sha256, known_file(previous, "first")->sha256);

    // ".previous" still holds "first", so the repeated "second" is written once more, and only the
    // third is left out.
    ASSERT_TRUE(write_durably_if_changed(file, "second", known));
    EXPECT_EQ(file_text(previous), "second");
    const ino_t second = inode_of(file);
    ASSERT_TRUE(write_durably_if_changed(file, "second", known));
    EXPECT_EQ(inode_of(file), second);
}

// Whatever happened to either copy since it was known, the same bytes are written again.
TEST(DurableWriteTest, KnownBytesAreWrittenAgainWhenEitherCopyChanged) {
    const auto touch = [](const std::filesystem::path& path) {
        // Both times are set to one second past the epoch, so a touched file differs from the
        // known one only in its times.
        const timespec times[2] = {{1, 0}, {1, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
    } cases[] = {
        {"removed", [](const auto& file) { std::filesystem::remove(file); }},
        {"rewritten in place",
         [&](const auto& file) {
             // "xxxxx" has as many bytes as "first", so this rewrite keeps the size and differs in
             // content and times only.
             write_file(file, "xxxxx");
             touch(file);
         }},
        {"replaced by a copy",
         [](const auto& file) {
             // Same bytes, same size, but a new inode through the rename.
             write_file(file.native() + ".copy", "first");
             std::filesystem::rename(file.native() + ".copy", file);
         }},
        {"touched", touch},
        {"previous copy removed",
         [](const auto& file) { std::filesystem::remove(file.native() + ".previous"); }},
        {"previous copy rewritten in place",
         [&](const auto& file) {
             write_file(file.native() + ".previous", "xxxxx");
             touch(file.native() + ".previous");
         }},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const auto file = folder / "state.json";
        KnownCopies known;
        // Two writes leave both copies holding "first", so the file is known before the change.
        ASSERT_TRUE(write_durably_if_changed(file, "first", known)) << c.name;
        ASSERT_TRUE(write_durably_if_changed(file, "first", known)) << c.name;
        c.change(file);
        const ino_t changed = inode_of(file);

        ASSERT_TRUE(write_durably_if_changed(file, "first", known)) << c.name;
        // A new inode shows that the change made the next write go to disk.
        EXPECT_NE(inode_of(file), changed) << c.name;
        EXPECT_EQ(file_text(file), "first") << c.name;
        ASSERT_TRUE(known.file) << c.name;

        // Written until both copies hold the bytes, the file is known again.
        ASSERT_TRUE(write_durably_if_changed(file, "first", known)) << c.name;
        EXPECT_EQ(file_text(folder / "state.json.previous"), "first") << c.name;
        const ino_t rewritten = inode_of(file);
        ASSERT_TRUE(write_durably_if_changed(file, "first", known)) << c.name;
        EXPECT_EQ(inode_of(file), rewritten) << c.name;
    }
}

// What was read is known for the file, and for its previous copy only when that holds the same
// bytes.
TEST(DurableWriteTest, KnownCopiesAreTheOnesJustReadOrNone) {
    const struct {
        // "reap" has as many bytes as "read", so only the bytes themselves tell the previous copy
        // apart.
        const char* name;
        std::optional<std::string> previous;
        bool written;
    } cases[] = {
        {"no previous copy", std::nullopt, true},
        {"previous copy of the same size", "reap", true},
        {"previous copy of another size", "older", true},
        {"previous copy with the same bytes", "read", false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const auto file = folder / "state.json";
        write_file(file, "read");
        if (c.previous) write_file(folder / "state.json.previous", *c.previous);
        // The file is known as holding "read"; the previous copy is known only when it holds the
        // same bytes.
        KnownCopies known = known_copies(file, "read");
        ASSERT_TRUE(known.file) << c.name;
        EXPECT_EQ(known.previous.has_value(), !c.written) << c.name;
        const ino_t before = inode_of(file);
        ASSERT_TRUE(write_durably_if_changed(file, "read", known)) << c.name;
        // A write happens exactly when the previous copy was not known; either way ".previous"
        // then holds "read", as the write sets the former file aside.
        EXPECT_EQ(inode_of(file) != before, c.written) << c.name;
        EXPECT_EQ(file_text(folder / "state.json.previous"), "read") << c.name;
    }

    // Bytes of another size than the file's, or a missing file, are not known.
    TempFolder folder;
    write_file(folder / "state.json", "read");
    EXPECT_FALSE(known_file(folder / "state.json", "other bytes"));
    EXPECT_FALSE(known_file(folder / "missing.json", ""));
    EXPECT_FALSE(known_copies(folder / "missing.json", "").file);
}

// After a failed write nothing is known: the next write goes to disk even with the same bytes.
TEST(DurableWriteTest, FailedWriteForgetsWhatTheFileHeld) {
    TempFolder folder;
    const auto file = folder / "state.json";
    KnownCopies known;
    ASSERT_TRUE(write_durably_if_changed(file, "first", known));
    ASSERT_TRUE(write_durably_if_changed(file, "first", known));
    // A folder at the ".partial" name makes the next write fail.
    std::filesystem::create_directory(folder / "state.json.partial");

    EXPECT_FALSE(write_durably_if_changed(file, "second", known));
    EXPECT_FALSE(known.file);
    EXPECT_FALSE(known.previous);

    std::filesystem::remove(folder / "state.json.partial");
    const ino_t before = inode_of(file);
    // Nothing is known after the failure, so even the bytes the file holds are written again, as
    // the new inode shows.
    ASSERT_TRUE(write_durably_if_changed(file, "first", known));
    EXPECT_NE(inode_of(file), before);
    EXPECT_EQ(file_text(folder / "state.json.previous"), "first");
}

}  // namespace
}  // namespace vokra_daxel

// The one reader and the one writer of the programs' files, on the kinds of file a user may hand
// them: each is refused with its cause or handled without waiting, and a refused write leaves
// the folder as it was.

#include "platform/files/FileAccess.h"

#include "platform/files/AtomicWriter.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace zelmor;
using namespace zelmor::test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A device node of the test's own, so that a broken guard replaces it and never the system's;
// without the right to make one (not root), the system's, which such a user cannot replace.
std::string DeviceNode(const std::string& path, unsigned minor) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) {
        return path;
    }
    return minor == 7 ? "/dev/full" : "/dev/null";
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Each case reads into a string that starts as "old", so the output's content afterwards shows
// whether a read replaces, appends to or clears it.
TEST(FileAccess, TheReaderTakesOnlyWhatTheCallerAllowsAndNeverWaits) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    WriteFile(dir.file("small"), "12345");
    WriteFile(dir.file("cr"), "a\rb\r");
    // One case: a label for the trace, the path to read, the limits, the error expected (0 for
    // success) and the exact bytes the output must hold afterwards.
    struct Case {
        const char* what;
        std::string path;
        ReadLimits limits;
        int error;
        std::string bytes;
    };
    // Going by these cases, a limit is {only regular files, byte bound, stop flag}, and {} refuses
    // anything but a regular file. "small" holds 5 bytes, so a bound of 5 reads it and a bound of
    // 4 fails with kErrorTooLarge. With devices allowed, a FIFO without a writer must return at
    // once with nothing, and the endless /dev/zero must stop at the bound of 1000 instead of
    // reading forever.
    const Case cases[] = {
        {"a regular file", dir.file("small"), {}, 0, "12345"},
        {"bytes kept as they are", dir.file("cr"), {}, 0, "a\rb\r"},
        {"at the limit", dir.file("small"), {true, 5, nullptr}, 0, "12345"},
        {"over the limit", dir.file("small"), {true, 4, nullptr}, kErrorTooLarge, ""},
        {"missing", dir.file("none"), {}, ENOENT, ""},
        {"no name", "", {}, kErrorEmptyName, ""},
        {"a folder", dir.path().string(), {}, kErrorNotRegular, ""},
        {"a folder where devices are allowed",
         dir.path().string(),
         {false, kAnySize, nullptr},
         EISDIR,
         ""},
        {"a FIFO without a writer", fifo, {}, kErrorNotRegular, ""},
        {"a FIFO without a writer where devices are allowed",
         fifo,
         {false, kAnySize, nullptr},
         0,
         ""},
        {"an endless device", "/dev/zero", {}, kErrorNotRegular, ""},
        {"an endless device where devices are allowed, with a bound",
         "/dev/zero",
         {false, 1000, nullptr},
         kErrorTooLarge,
         ""},
    };
    // A failure must leave the output empty although it started as "old". A success gives "12345",
    // not "old12345", so the read replaces the output and never appends.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = "old";
        const FileFailure failure = ReadFileWhole(c.path, bytes, c.limits);
        EXPECT_EQ(failure.error, c.error) << failure.Cause();
        EXPECT_EQ(bytes, c.bytes);
        // The failure text is exactly the path, ": " and the error's wording, so the empty-name
        // case reads as ": " followed by that wording.
        if (c.error != 0) {
            EXPECT_EQ(failure.Text(), c.path + ": " + FileErrorText(c.error));
        }
    }
}

// The stop flag is already set before the call, so the read must end before keeping any of the
// 1000 bytes. Here the output starts empty and must stay so.
TEST(FileAccess, AStoppedReadEndsAsInterrupted) {
    TempDir dir;
    WriteFile(dir.file("file"), std::string(1000, 'x'));
    const std::atomic<bool> stop{true};
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(dir.file("file"), bytes, ReadLimits{true, kAnySize, &stop}),
              kErrorInterrupted);
    EXPECT_TRUE(bytes.empty());
}

// Each target must be refused with the input file passed as the one not to overwrite. After every
// attempt, the folder's listing and the input's content must be as they were.
TEST(AtomicWriter, ReplacesOnlyARegularFileOrANewNameAndLeavesNothingBehind) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directory(dir.file("folder"));
    WriteFile(dir.file("input"), "input");
    fs::create_symlink(dir.file("input"), dir.file("input-link"));
    // On the fallback path these are the system's own /dev/null and /dev/full, which the write
    // must still refuse without touching.
    const std::string null = DeviceNode(dir.file("null"), 3);
    const std::string full = DeviceNode(dir.file("full"), 7);
    fs::create_symlink(null, dir.file("null-link"));
    // Two links naming each other, so resolving either never ends and the system reports ELOOP.
    fs::create_symlink(dir.file("loop-b"), dir.file("loop-a"));
    fs::create_symlink(dir.file("loop-a"), dir.file("loop-b"));
    struct Case {
        const char* what;
        std::string path;
        int error;
    };
    const Case cases[] = {
        {"a FIFO", fifo, kErrorNotRegular},
        {"a folder", dir.file("folder"), EISDIR},
        {"a device", null, kErrorNotRegular},
        {"the full device", full, kErrorNotRegular},
        {"a device through a link", dir.file("null-link"), kErrorNotRegular},
        {"the input", dir.file("input"), kErrorSameAsInput},
        {"the input through a link", dir.file("input-link"), kErrorSameAsInput},
        {"a loop of links", dir.file("loop-a"), ELOOP},
        {"a missing folder", dir.file("none/file"), ENOENT},
        {"no name", "", kErrorEmptyName},
    };
    // Taken once before any case, so a temporary file left by any refused write shows up as an
    // extra name.
    const std::vector<std::string> before = Names(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The input and a link to it are both refused as kErrorSameAsInput, so the check goes by
        // the file reached, not by the name given.
        const FileFailure failure = WriteFileAtomically(c.path, "new", {dir.file("input")});
        EXPECT_EQ(failure.error, c.error) << failure.Cause();
        // The failure carries the path as the caller passed it, even when a link led elsewhere.
        EXPECT_EQ(failure.path, c.path);
        EXPECT_EQ(Names(dir.path()), before);
        EXPECT_EQ(ReadFile(dir.file("input")), "input");
    }
}

// A replaced file keeps its own mode, here 0600. A new one gets 0666 less the umask: 027 clears
// group write and every bit for others, giving 0640.
TEST(AtomicWriter, KeepsTheOldModeGivesANewFileTheUmasksModeAndFollowsLinks) {
    TempDir dir;
    WriteFile(dir.file("private"), "old");
    ::chmod(dir.file("private").c_str(), 0600);
    ASSERT_FALSE(WriteFileAtomically(dir.file("private"), "new"));
    EXPECT_EQ(ReadFile(dir.file("private")), "new");
    EXPECT_EQ(ModeOf(dir.file("private")), 0600u);

    // ::umask returns the previous mask, which is put back at once so later tests run with the
    // process's usual mask.
    const mode_t old = ::umask(027);
    const FileFailure made = WriteFileAtomically(dir.file("fresh"), "new");
    ::umask(old);
    ASSERT_FALSE(made) << made.Text();
    EXPECT_EQ(ModeOf(dir.file("fresh")), 0640u);

    fs::create_directory(dir.file("elsewhere"));
    // The link names a file that does not yet exist in another folder. The write must create it
    // there, keep the link a link, and leave nothing else in that folder.
    fs::create_symlink(dir.file("elsewhere/real"), dir.file("link"));
    ASSERT_FALSE(WriteFileAtomically(dir.file("link"), "through"));
    EXPECT_TRUE(fs::is_symlink(dir.file("link")));
    EXPECT_EQ(ReadFile(dir.file("elsewhere/real")), "through");
    EXPECT_EQ(Names(dir.file("elsewhere")), std::vector<std::string>{"real"});
}

// Links planted beside the target under possible temporary names all point at "victim". Neither an
// abandoned write nor a finished one may write through them.
TEST(AtomicWriter, APlantedNameIsNeverFollowedAndAnAbandonedWriteLeavesTheOldFile) {
    TempDir dir;
    WriteFile(dir.file("victim"), "victim");
    WriteFile(dir.file("target"), "old");
    // Whatever stands beside the target under names a writer might choose stays untouched.
    for (const char* name : {"target.zelmor-new", ".target.tmp", ".target.XXXXXX"}) {
        fs::create_symlink(dir.file("victim"), dir.file(name));
    }
    {
        // The writer leaves this scope without Commit, so its destruction must remove the new file
        // and keep the target's "old" content.
        AtomicWriter writer;
        ASSERT_TRUE(writer.Create(dir.file("target")));
        ASSERT_TRUE(writer.Write("half"));
        ASSERT_TRUE(writer.Flush());
        // Five names before (victim, target and three links), six while the unfinished file
        // exists.
        EXPECT_EQ(Names(dir.path()).size(), 6u); // the new file is there meanwhile
    }
    EXPECT_EQ(ReadFile(dir.file("target")), "old");
    EXPECT_EQ(Names(dir.path()).size(), 5u);
    ASSERT_FALSE(WriteFileAtomically(dir.file("target"), "new"));
    EXPECT_EQ(ReadFile(dir.file("target")), "new");
    EXPECT_EQ(ReadFile(dir.file("victim")), "victim");
    EXPECT_EQ(Names(dir.path()).size(), 5u);

    // A link planted under the very name the writer draws first: it draws again.
    fs::create_symlink(dir.file("victim"), dir.file(".target.000000000001"));
    AtomicWriter writer;
    std::uint64_t drawn = 0;
    // The draw replaces the writer's own source of names and counts its calls. The first draw
    // gives 1, which matches the planted link, so Create must draw again: drawn ends at 2, and the
    // link stays untouched.
    writer.SetNameDraw([&drawn] { return ++drawn; });
    ASSERT_TRUE(writer.Create(dir.file("target")));
    ASSERT_TRUE(writer.Write("newer"));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(drawn, 2u);
    EXPECT_EQ(ReadFile(dir.file("target")), "newer");
    EXPECT_EQ(ReadFile(dir.file("victim")), "victim");
    EXPECT_TRUE(fs::is_symlink(dir.file(".target.000000000001")));
}

// The writer is still open and the target never existed, so the unfinished file is the folder's
// only entry. RemoveUnfinishedFiles must delete it even though the writer object is still alive.
TEST(AtomicWriter, UnfinishedFilesAreRemovedForAProgramThatEndsAtOnce) {
    TempDir dir;
    AtomicWriter writer;
    ASSERT_TRUE(writer.Create(dir.file("target")));
    ASSERT_EQ(Names(dir.path()).size(), 1u);
    RemoveUnfinishedFiles();
    EXPECT_TRUE(Names(dir.path()).empty());
}

} // namespace

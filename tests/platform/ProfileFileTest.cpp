/*
 * Tests ProfileFile, which loads an INI file once, answers Find from memory, holds writes until
 * Save, and is also used through the per-call profile functions, CProfileSection and
 * SaveInitialConnect. Save returns a FileFailure that tests false on success. It merges the held
 * writes into the file as it is at that moment, replacing the file so that a process killed
 * mid-save leaves the old content or the new content whole. Names and values are refused when they
 * would not read back as written, and a refused value never changes the file. A hook called at
 * each replace step lets a forked child be killed at a chosen point.
 */
#include "platform/profile/ProfileFile.h"

#include "platform/profile/ConnectionSettings.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ProfileSection.h"
#include "platform/trace/Trace.h"
#include "tests/support/TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zelmor::profile {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A file as a person edits it by hand: a byte-order mark, CR LF line ends, comments, blanks
// around '=', a stray line, a duplicate key, a second section that differs only in case, and
// no line end at the very end.
const std::string kHandEdited = "\xEF\xBB\xBF; maintenance tool settings\r\n"
                                "[InitialConnect]\r\n"
                                "PORT____ = COM1\r\n"
                                "just some words\r\n"
                                "BAUDRATE=9600\r\n"
                                "PORT____=COM7\r\n"
                                "\r\n"
                                "[initialconnect]\r\n"
                                "PORT____=LPT3\r\n"
                                "COM_____=COM5\r\n"
                                "[PortDevices]\r\n"
                                "COM1=/dev/ttyUSB0";

// From kHandEdited: the first PORT____ wins, with the blanks around '=' trimmed. Section names
// match without regard to case. The BOM and CR LF do not enter names or values, and the last line
// is read without a line end.
TEST(ProfileFile, FirstOfDuplicateKeysAndSectionsIsRead) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    WriteFile(path, kHandEdited);
    const ProfileFile file(path);
    EXPECT_EQ(file.Find("InitialConnect", "PORT____"), "COM1");
    EXPECT_EQ(file.Find("INITIALCONNECT", "baudrate"), "9600");
    // Only the first of the sections named alike is read.
    EXPECT_EQ(file.Find("InitialConnect", "COM_____"), std::nullopt);
    EXPECT_EQ(file.Find("PortDevices", "COM1"), "/dev/ttyUSB0");
    EXPECT_EQ(file.Find("InitialConnect", "just some words"), std::nullopt);
}

TEST(ProfileFile, WriteChangesOneLineAndKeepsEveryOther) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    };
    // Each case starts from kHandEdited. Rewriting PORT____ touches only its first line, which
    // loses its blanks around '='. A key new to the last section first completes that section's
    // unterminated line with "\r\n". A new section follows a blank line. Every added line uses the
    // file's CR LF.
    const Case cases[] = {
        {"initialconnect", "port____", "COM2",
         "\xEF\xBB\xBF; maintenance tool settings\r\n[InitialConnect]\r\nPORT____=COM2\r\n"
         "just some words\r\nBAUDRATE=9600\r\nPORT____=COM7\r\n\r\n[initialconnect]\r\n"
         "PORT____=LPT3\r\nCOM_____=COM5\r\n[PortDevices]\r\nCOM1=/dev/ttyUSB0"},
        // A new key follows the last setting of the first section, with the file's line end.
        {"InitialConnect", "COM_____", "COM3",
         "\xEF\xBB\xBF; maintenance tool settings\r\n[InitialConnect]\r\nPORT____ = COM1\r\n"
         "just some words\r\nBAUDRATE=9600\r\nPORT____=COM7\r\nCOM_____=COM3\r\n\r\n"
         "[initialconnect]\r\nPORT____=LPT3\r\nCOM_____=COM5\r\n[PortDevices]\r\n"
         "COM1=/dev/ttyUSB0"},
        {"PortDevices", "COM2", "/dev/ttyUSB1",
         "\xEF\xBB\xBF; maintenance tool settings\r\n[InitialConnect]\r\nPORT____ = COM1\r\n"
         "just some words\r\nBAUDRATE=9600\r\nPORT____=COM7\r\n\r\n[initialconnect]\r\n"
         "PORT____=LPT3\r\nCOM_____=COM5\r\n[PortDevices]\r\nCOM1=/dev/ttyUSB0\r\n"
         "COM2=/dev/ttyUSB1\r\n"},
        {"UploadDialog", "UPL_PATH", "/fw.bin",
         "\xEF\xBB\xBF; maintenance tool settings\r\n[InitialConnect]\r\nPORT____ = COM1\r\n"
         "just some words\r\nBAUDRATE=9600\r\nPORT____=COM7\r\n\r\n[initialconnect]\r\n"
         "PORT____=LPT3\r\nCOM_____=COM5\r\n[PortDevices]\r\nCOM1=/dev/ttyUSB0\r\n\r\n"
         "[UploadDialog]\r\nUPL_PATH=/fw.bin\r\n"},
    };
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    for (const Case& c : cases) {
        WriteFile(path, kHandEdited);
        ASSERT_TRUE(WriteString(c.section, c.key, c.value, path)) << c.key;
        EXPECT_EQ(ReadFile(path), c.expected) << c.section << " " << c.key;
        EXPECT_EQ(GetString(c.section, c.key, "", path), c.value);
    }
}

TEST(ProfileFile, ValueWithALineBreakIsRefusedAndTheFileIsUnchanged) {
    const std::string before = "[InitialConnect]\nPORT____=COM1\n[UploadDialog]\nUPL_PATH=/a\n";
    // A file name on Linux may hold a line feed; written verbatim it would add a line.
    const char* const values[] = {"/fw\n[InitialConnect]\nPORT____=LPT9", "/fw\r[x]", "/fw\r\n",
                                  "\n"};
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    for (const char* value : values) {
        WriteFile(path, before);
        EXPECT_FALSE(WriteString("UploadDialog", "UPL_PATH", value, path));
        EXPECT_EQ(ReadFile(path), before);

        ProfileFile file(path);
        CProfileSection section;
        section.SetSection("UploadDialog", file);
        EXPECT_FALSE(section.WriteString("UPL_PATH", value));
        EXPECT_TRUE(section.WriteString("OTHER", "1"));
        ASSERT_FALSE(file.Save());
        EXPECT_EQ(GetString("InitialConnect", "PORT____", "", path), "COM1");
        EXPECT_EQ(GetString("UploadDialog", "UPL_PATH", "", path), "/a");
    }
}

TEST(ProfileFile, NamesThatWouldNotReadBackAreRefused) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    ProfileFile file(path);
    // Going by these names, each would be read back differently or not at all: empty, holding '=',
    // ']' or a line break, starting with '[', ';' or '#', or with a blank at either end. They are
    // refused both as keys and as section names. Since no write is held, Save creates no file.
    for (const char* name : {"", "A=B", "A\nB", "[A", ";A", "#A", " A", "A ", "A]"}) {
        EXPECT_FALSE(file.Write("S", name, "1")) << '"' << name << '"';
        EXPECT_FALSE(file.Write(name, "K", "1")) << '"' << name << '"';
    }
    ASSERT_FALSE(file.Save());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ProfileFile, QuotesAroundAValueAndBlanksAreNotPartOfIt) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    // One matching pair of double or single quotes around a value is removed, along with spaces
    // and tabs at its ends. An unmatched quote is kept as part of the value.
    WriteFile(path, "[S]\nA=\"/with space/\"\nB='x'\nC=  7 \t\nD=\"unbalanced\n");
    const ProfileFile file(path);
    EXPECT_EQ(file.Find("S", "A"), "/with space/");
    EXPECT_EQ(file.Find("S", "B"), "x");
    EXPECT_EQ(file.Find("S", "C"), "7");
    EXPECT_EQ(file.Find("S", "D"), "\"unbalanced");
}

TEST(ProfileFile, ValueWithBlanksAtItsEndsOrInQuotesReadsBackAsWritten) {
    // Each value would lose its blanks or quotes if written plainly. Writing must keep them so
    // that Find before Save, a fresh ProfileFile and GetString all return the value as it was.
    // Each value uses a fresh folder.
    const std::vector<std::string> values = {" leading", "trailing\t", "  ", "\"quoted\"",
                                             "'single'", "\" a\"",     "\"", "a \"b\" c"};
    for (const std::string& value : values) {
        TempDir dir;
        const std::string path = dir.file("settings.ini");
        ProfileFile file(path);
        ASSERT_TRUE(file.Write("S", "K", value)) << '"' << value << '"';
        EXPECT_EQ(file.Find("S", "K"), value) << '"' << value << '"';
        ASSERT_FALSE(file.Save());
        EXPECT_EQ(ProfileFile(path).Find("S", "K"), value) << '"' << value << '"';
        EXPECT_EQ(GetString("S", "K", "-", path), value) << '"' << value << '"';
    }
}

TEST(ProfileFile, FileEndingInACutLineEndKeepsItsLastValueThroughAWrite) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    // The file ends in a bare "\r". B still reads "2", and the write completes that line end
    // before adding the new section in CR LF.
    WriteFile(path, "[S]\r\nA=1\r\nB=2\r");
    ProfileFile file(path);
    EXPECT_EQ(file.Find("S", "B"), "2");
    ASSERT_TRUE(file.Write("T", "C", "3"));
    ASSERT_FALSE(file.Save());
    EXPECT_EQ(ReadFile(path), "[S]\r\nA=1\r\nB=2\r\n\r\n[T]\r\nC=3\r\n");
    EXPECT_EQ(ProfileFile(path).Find("S", "B"), "2");
}

TEST(ProfileFile, PlainValueIsWrittenWithoutQuotes) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    ProfileFile file(path);
    ASSERT_TRUE(file.Write("S", "K", "/dev/ttyUSB0"));
    ASSERT_TRUE(file.Write("S", "L", "a b"));
    ASSERT_FALSE(file.Save());
    // Quotes are added only where needed: "a b" has a blank inside it but not at its ends. A new
    // file gets '\n' line ends.
    EXPECT_EQ(ReadFile(path), "[S]\nK=/dev/ttyUSB0\nL=a b\n");
}

// The 300 writes are held in memory until Save. Save re-reads the file first, so a hand edit and
// another object's earlier save both survive. Save then clears the held writes, which the final
// hand edit proves by staying.
TEST(ProfileFile, WritesLandTogetherAtSaveOverTheFileAsItIsThen) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    WriteFile(path, "[Keep]\nA=1\n");
    ProfileFile file(path);
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(file.Write("MaintenanceDialog", "K" + std::to_string(i), std::to_string(i)));
    }
    // Reads through the object see its writes; the file does not change until Save.
    EXPECT_EQ(file.Find("maintenancedialog", "k299"), "299");
    EXPECT_EQ(ReadFile(path), "[Keep]\nA=1\n");

    // Someone edits the file meanwhile, and another object saves first: both stay.
    WriteFile(path, "[Keep]\nA=2\n");
    ProfileFile other(path);
    ASSERT_TRUE(other.Write("PortDevices", "COM1", "/dev/ttyUSB0"));
    ASSERT_FALSE(other.Save());
    ASSERT_FALSE(file.Save());

    EXPECT_EQ(GetInt("Keep", "A", -1, path), 2);
    EXPECT_EQ(GetString("PortDevices", "COM1", "", path), "/dev/ttyUSB0");
    EXPECT_EQ(GetInt("MaintenanceDialog", "K0", -1, path), 0);
    EXPECT_EQ(GetInt("MaintenanceDialog", "K299", -1, path), 299);
    // A second save has nothing left to write and leaves the file alone.
    WriteFile(path, "hand edit\n");
    ASSERT_FALSE(file.Save());
    EXPECT_EQ(ReadFile(path), "hand edit\n");
}

TEST(ProfileFile, FailedSaveNamesThePathAndTheCauseAndKeepsTheWrites) {
    TempDir dir;
    // The settings file is a link into a folder that is gone: nothing can be put there.
    const std::string path = dir.file("settings.ini");
    std::filesystem::create_symlink(dir.file("gone/settings.ini"), path);
    ProfileFile file(path);
    ASSERT_TRUE(file.Write("S", "K", "1"));
    const FileFailure result = file.Save();
    // A FileFailure tests true on failure. Its text names the missing folder and the system's
    // wording for ENOENT.
    EXPECT_TRUE(result);
    EXPECT_NE(result.Text().find(dir.file("gone")), std::string::npos) << result.Text();
    EXPECT_NE(result.Text().find("No such file or directory"), std::string::npos) << result.Text();

    std::filesystem::create_directory(dir.file("gone"));
    // The writes were kept after the failure, so once the folder exists, the same Save lands the
    // content through the link.
    ASSERT_FALSE(file.Save());
    EXPECT_EQ(ReadFile(dir.file("gone/settings.ini")), "[S]\nK=1\n");
}

// Makes `folder` a place where no new file can be made, even by root (which read-only
// permissions do not stop): the immutable flag, or the permissions for an ordinary user.
bool MakeFolderReadOnly(const std::string& folder, bool readOnly) {
    // The immutable flag is read and changed through FS_IOC_GETFLAGS and FS_IOC_SETFLAGS on the
    // folder's descriptor. Where that fails, mode 0555 is used instead, but only for a non-root
    // user, since root ignores permissions. The result is false when neither way works.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = readOnly ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    if (!done && ::geteuid() != 0) {
        done = ::chmod(folder.c_str(), readOnly ? 0555 : 0755) == 0;
    }
    return done;
}

TEST(ProfileFile, AReadOnlyFolderFailsTheSaveAndTheNextSaveInAWritableOneLands) {
    TempDir dir;
    const std::string folder = dir.file("settings");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/settings.ini";
    WriteFile(path, "[S]\nK=old\n");
    ProfileFile file(path);
    ASSERT_TRUE(file.Write("S", "K", "new"));
    // Without a folder that rejects new files, the test would prove nothing, so it is skipped.
    if (!MakeFolderReadOnly(folder, true)) {
        GTEST_SKIP() << "this file system cannot make a folder read-only for root";
    }
    const FileFailure result = file.Save();
    // The folder is made writable again before any check, so a failing ASSERT cannot return early
    // and leave a folder that TempDir cannot clear.
    ASSERT_TRUE(MakeFolderReadOnly(folder, false));
    EXPECT_TRUE(result);
    EXPECT_NE(result.Text().find("cannot create a new file in " + folder), std::string::npos)
        << result.Text();
    EXPECT_EQ(ReadFile(path), "[S]\nK=old\n");
    // The folder's single entry means the failed save left no temporary file behind. The next Save
    // still holds its write and lands it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
    ASSERT_FALSE(file.Save());
    EXPECT_EQ(ReadFile(path), "[S]\nK=new\n");
}

TEST(ProfileFile, AProcessKilledDuringTheSaveLeavesTheOldFileOrTheNewOneWhole) {
    const std::string before = kHandEdited;
    struct Case {
        ReplaceStep step;
        bool replaced;
    };
    // Each step kills a forked child at one point of the save. Before Replaced, the old file must
    // remain. At Replaced, the file must match what an uninterrupted save produced.
    for (const Case c :
         {Case{ReplaceStep::TempOpened, false}, Case{ReplaceStep::TempWritten, false},
          Case{ReplaceStep::Replaced, true}}) {
        SCOPED_TRACE(static_cast<int>(c.step));
        TempDir dir;
        const std::string path = dir.file("settings.ini");
        WriteFile(path, before);
        std::string after;
        {
            // An ordinary save with the same writes gives the exact expected bytes. The original
            // file is then restored for the child.
            ProfileFile expected(path);
            ASSERT_TRUE(expected.Write("InitialConnect", "BAUDRATE", "19200"));
            ASSERT_TRUE(expected.Write("Firmware", "PATH", std::string(20000, 'p')));
            ASSERT_FALSE(expected.Save());
            after = ReadFile(path);
            WriteFile(path, before);
        }
        // SIGKILL ends the whole process, so the save runs in a child. The child ignores results,
        // because assertions there would never reach the parent, and leaves through _exit so no
        // test cleanup runs in it.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ProfileFile file(path);
            static_cast<void>(file.Write("InitialConnect", "BAUDRATE", "19200"));
            static_cast<void>(file.Write("Firmware", "PATH", std::string(20000, 'p')));
            file.SetReplaceHook([&c](ReplaceStep step) {
                if (step == c.step) {
                    ::raise(SIGKILL);
                }
            });
            static_cast<void>(file.Save());
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that exits normally means the hook never reached its step, which fails here.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(ReadFile(path), c.replaced ? after : before);
        // The next save works, over whatever the killed one left beside the file.
        ProfileFile next(path);
        ASSERT_TRUE(next.Write("InitialConnect", "BAUDRATE", "38400"));
        ASSERT_FALSE(next.Save());
        EXPECT_EQ(ProfileFile(path).Find("InitialConnect", "BAUDRATE"), "38400");
    }
}

TEST(ProfileFile, UnreadableFileIsNeitherReadNorReplaced) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    std::filesystem::create_directory(path);
    ProfileFile file(path);
    // A folder at the path cannot be loaded. Writes are then refused at once, not only at Save,
    // and the folder remains.
    EXPECT_FALSE(file.Readable());
    EXPECT_FALSE(file.Write("S", "K", "1"));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(ProfileFile, SectionBoundToAConstFileOnlyReads) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    WriteFile(path, "[S]\nK=5\n");
    const ProfileFile file(path);
    CProfileSection section;
    // A section bound to a const ProfileFile reads through it, but its writes return false.
    section.SetSection("S", file);
    EXPECT_EQ(section.GetInt("K", 0), 5);
    EXPECT_FALSE(section.WriteInt("K", 6));
}

TEST(InitialConnect, PortNameWithALineBreakIsNotWrittenAndIsTraced) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    WriteFile(path, "[InitialConnect]\nPORT____=COM1\n");
    std::string trace;
    // The sink captures trace text by reference, so it is cleared before the test ends to stop
    // later traces writing into the dead string.
    SetTraceSink([&trace](std::string_view text) { trace += text; });
    ProfileFile file(path);
    // The third text field holds a line break. It alone is dropped and traced with the path, while
    // the others, such as PORT____ set to COM2, are still saved.
    SaveInitialConnect({"COM2", "LPT1", "COM2\n[x]", 9600, LineParity::None, 1, 8,
                        FlowControl::None, Language::Japanese},
                       file);
    SetTraceSink({});
    ASSERT_FALSE(file.Save());
    EXPECT_NE(trace.find("line break"), std::string::npos) << trace;
    EXPECT_NE(trace.find(path), std::string::npos) << trace;
    EXPECT_EQ(ReadFile(path).find("[x]"), std::string::npos);
    EXPECT_EQ(GetString("InitialConnect", "PORT____", "", path), "COM2");
}

} // namespace
} // namespace zelmor::profile

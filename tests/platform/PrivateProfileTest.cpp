/*
 * Tests the profile calls that read or write one key of a named INI file per call, each test on a
 * fresh file in its own temporary folder. Reads fall back to the caller's default when the file,
 * section or key is missing, match names without regard to case, and parse integers by sign and
 * decimal digits. Writes change a line in place or append, keep the other lines and their order,
 * create a missing file, and leave no temporary file beside it. A write fails, changing nothing,
 * when no folder exists for the file or a folder stands at its path. A link as the settings file
 * stays a link.
 */
#include "platform/profile/PrivateProfile.h"

#include "tests/support/TempDir.h"

#include <climits>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelmor::profile {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Splits on '\n' and drops empty lines, so a comparison ignores blank lines the writer adds
// between sections. Any '\r' stays on its line.
std::vector<std::string> NonBlankLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(PrivateProfile, MissingFileSectionOrKeyGivesDefault) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    EXPECT_EQ(GetString("InitialConnect", "PORT____", "none", path), "none");
    EXPECT_EQ(GetInt("InitialConnect", "BAUDRATE", 42, path), 42);

    // Only [Other] exists. A missing section and a missing key in an existing section both give
    // the default.
    WriteFile(path, "[Other]\nPORT____=COM2\n");
    EXPECT_EQ(GetString("InitialConnect", "PORT____", "", path), "");
    EXPECT_EQ(GetString("Other", "BAUDRATE", "x", path), "x");
    EXPECT_EQ(GetString("Other", "PORT____", "", path), "COM2");
}

TEST(PrivateProfile, SectionsAndKeysIgnoreCase) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    WriteFile(path, "[InitialConnect]\nLanguage=1\n");
    EXPECT_EQ(GetInt("initialconnect", "LANGUAGE", 0, path), 1);

    // The names' case differs from the file's, yet the existing line is rewritten and keeps the
    // file's own spelling of section and key.
    ASSERT_TRUE(WriteString("INITIALCONNECT", "language", "0", path));
    EXPECT_EQ(ReadFile(path), "[InitialConnect]\nLanguage=0\n");
}

TEST(PrivateProfile, IntegersReadAsSignAndDecimalDigits) {
    struct Case {
        const char* text;
        int expected;
    };
    // Leading zeros and a sign are read, and parsing stops at the first non-digit: "12abc" gives
    // 12, and "0x10" gives 0 because 'x' ends it after the zero. No digits at all ("", "abc", "-")
    // give the default 99. A leading blank is skipped, and a value too large for int gives
    // INT_MAX.
    const Case cases[] = {
        {"007", 7}, {"-20", -20}, {"+5", 5}, {"19200", 19200},         {"12abc", 12}, {"abc", 99},
        {"", 99},   {"-", 99},    {" 3", 3}, {"99999999999", INT_MAX}, {"0x10", 0},
    };
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    for (const Case& c : cases) {
        WriteFile(path, std::string("[S]\nK=") + c.text + "\n");
        EXPECT_EQ(GetInt("S", "K", 99, path), c.expected) << "value \"" << c.text << '"';
    }
}

TEST(PrivateProfile, WriteKeepsOrderAndCommentsAndAppends) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    WriteFile(path, "; maintenance tool settings\n"
                    "[InitialConnect]\n"
                    "PORT____=COM1\n"
                    "; the speed\n"
                    "BAUDRATE=9600\n"
                    "Language=1\n"
                    "\n"
                    "[PortDevices]\n"
                    "COM1=/dev/ttyUSB0\n");

    // Three kinds of write: an existing key changes in place, a new key follows the section's last
    // setting, and a new section goes at the end of the file.
    ASSERT_TRUE(WriteString("InitialConnect", "BAUDRATE", "19200", path));
    ASSERT_TRUE(WriteString("InitialConnect", "COM_____", "COM3", path));
    ASSERT_TRUE(WriteString("UploadDialog", "UPL_PATH", "/tmp/fw.bin", path));

    // Blank lines are the INI writer's own layout; what counts is every line and its order.
    EXPECT_EQ(NonBlankLines(ReadFile(path)), (std::vector<std::string>{
                                                 "; maintenance tool settings",
                                                 "[InitialConnect]",
                                                 "PORT____=COM1",
                                                 "; the speed",
                                                 "BAUDRATE=19200",
                                                 "Language=1",
                                                 "COM_____=COM3",
                                                 "[PortDevices]",
                                                 "COM1=/dev/ttyUSB0",
                                                 "[UploadDialog]",
                                                 "UPL_PATH=/tmp/fw.bin",
                                             }));
}

TEST(PrivateProfile, WriteCreatesMissingFileAndLeavesNoTemporaryFiles) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    ASSERT_TRUE(WriteString("InitialConnect", "PORT____", "LPT2", path));
    EXPECT_EQ(ReadFile(path), "[InitialConnect]\nPORT____=LPT2\n");
    // Exactly one entry means only settings.ini exists, so no temporary file from the write is
    // left.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST(PrivateProfile, WriteThatCannotReplaceTheFileFails) {
    TempDir dir;
    // No folder to put the new file in: the write must report failure, not success.
    EXPECT_FALSE(WriteString("S", "K", "1", dir.file("missing-folder/settings.ini")));
    // The write must not create the missing folder to succeed.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing-folder")));
}

TEST(PrivateProfile, UnreadableFileIsNotOverwritten) {
    TempDir dir;
    // A folder where the file should be: it exists but cannot be loaded as a file.
    const std::string path = dir.file("settings.ini");
    std::filesystem::create_directory(path);
    // The folder must stay in place.
    EXPECT_FALSE(WriteString("S", "K", "2", path));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(PrivateProfile, SettingsFileThatIsALinkStaysALink) {
    TempDir dir;
    const std::string real = dir.file("shared.ini");
    const std::string link = dir.file("settings.ini");
    WriteFile(real, "[S]\nK=1\n");
    std::filesystem::create_symlink(real, link);
    // The write goes through the link to the real file, and the link itself is not replaced by a
    // regular file.
    ASSERT_TRUE(WriteString("S", "K", "2", link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "[S]\nK=2\n");
}

TEST(PrivateProfile, JapaneseValuesRoundTrip) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    // The UTF-8 bytes of a path in Japanese must read back unchanged.
    ASSERT_TRUE(WriteString("UploadDialog", "UPL_PATH", "/home/技術者/ファーム.bin", path));
    EXPECT_EQ(GetString("UploadDialog", "UPL_PATH", "", path), "/home/技術者/ファーム.bin");
}

} // namespace
} // namespace zelmor::profile

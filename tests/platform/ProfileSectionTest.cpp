/*
 * Tests the character-limited string read of a profile section and the round trip of the
 * InitialConnect settings. LoadInitialConnect reads a file into ConnectionSettings,
 * SaveInitialConnect writes them into a ProfileFile whose Save commits them, and
 * TakeConnectionChoice merges a dialog's choice into settings already held. Each test writes a
 * file into a fresh temporary folder, runs the code under test, and compares either the returned
 * settings or the file's exact text.
 */
#include "platform/profile/ProfileSection.h"

#include "platform/profile/ConnectionSettings.h"
#include "platform/profile/ProfileFile.h"
#include "platform/trace/Trace.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace zelmor {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Saves the way the program does. Save returns a failure that is false when nothing went wrong. A
// fatal assertion here ends only this helper, so the caller still goes on to compare the file.
void Save(const ConnectionSettings& settings, const std::string& path) {
    profile::ProfileFile file(path);
    SaveInitialConnect(settings, file);
    ASSERT_FALSE(file.Save());
}

TEST(ProfileSection, StringIsCutTo259Characters) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    const std::string ascii(300, 'a');
    std::string japanese;
    // Each あ is three bytes in UTF-8, so this value is 900 bytes but 300 characters.
    for (int i = 0; i < 300; ++i) {
        japanese += "あ";
    }
    WriteFile(path, "[UploadDialog]\nUPL_PATH=" + ascii + "\nJP=" + japanese + "\n");

    CProfileSection section;
    section.SetSection("UploadDialog", path);
    std::string value;
    // GetString returns the number of characters it stored, here 300 cut to 259.
    EXPECT_EQ(section.GetString("UPL_PATH", value), 259u);
    EXPECT_EQ(value, std::string(259, 'a'));
    // Characters, not bytes: a multi-byte character is never split.
    EXPECT_EQ(section.GetString("JP", value), 259u);
    // 259 whole characters of three bytes each give 777 bytes.
    EXPECT_EQ(value.size(), 259u * 3);
    // A missing key gives the default, and its length: 4 for "dflt".
    EXPECT_EQ(section.GetString("MISSING", value, "dflt"), 4u);
    EXPECT_EQ(value, "dflt");
}

TEST(InitialConnect, MissingFileReadsEmptyNamesAndZeroCodes) {
    TempDir dir;
    // With no file at all, every field keeps its default-constructed value.
    EXPECT_EQ(LoadInitialConnect(dir.file("ZelmorMaintenance.ini")), ConnectionSettings{});
}

TEST(InitialConnect, ReadsEveryKeyIncludingLanguage) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    // From the code table below, PARITYBT=2 reads as Odd and BUSYCTRL=1 as DtrDsr.
    WriteFile(path, "[InitialConnect]\nLanguage=1\nPORT____=COM3\nBAUDRATE=19200\nPARITYBT=2\n"
                    "STOP_BIT=2\nDATALENG=7\nBUSYCTRL=1\nLPT_____=LPT2\nCOM_____=COM3\n");
    const ConnectionSettings s = LoadInitialConnect(path);
    EXPECT_EQ(s, (ConnectionSettings{"COM3", "LPT2", "COM3", 19200, LineParity::Odd, 2, 7,
                                     FlowControl::DtrDsr, Language::English}));
}

TEST(InitialConnect, SaveWritesEightKeysInOrderAndKeepsLanguage) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    Save({"COM2", "LPT1", "COM2", 9600, LineParity::None, 1, 8, FlowControl::None,
          Language::English},
         path);
    // Language is not among the eight keys written; None parity goes out as code 3.
    EXPECT_EQ(ReadFile(path), "[InitialConnect]\nPORT____=COM2\nBAUDRATE=9600\nPARITYBT=3\n"
                              "STOP_BIT=1\nDATALENG=8\nBUSYCTRL=0\nLPT_____=LPT1\nCOM_____=COM2\n");

    // A Language line already in the file survives a save of Japanese, so it reads back as
    // English.
    WriteFile(path, "[InitialConnect]\nLanguage=1\nPORT____=COM1\n");
    Save({"LPT3", "LPT3", "", 0, LineParity::Keep, 0, 0, FlowControl::None, Language::Japanese},
         path);
    const ConnectionSettings s = LoadInitialConnect(path);
    EXPECT_EQ(s.language, Language::English);
    EXPECT_EQ(s.portName, "LPT3");
}

TEST(InitialConnect, NothingIsWrittenWithoutAPort) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    const std::string before = "[InitialConnect]\nPORT____=COM1\nBAUDRATE=2400\n";
    WriteFile(path, before);
    // With an empty port name, the file is left byte for byte as it was.
    Save({"", "", "", 9600, LineParity::None, 1, 8, FlowControl::None, Language::Japanese}, path);
    EXPECT_EQ(ReadFile(path), before);
}

// The dialog's choice replaces the port and its line; of the remembered port names only the
// chosen kind's, so that a parallel choice keeps the serial port last chosen, and the reverse.
TEST(InitialConnect, AChoiceTakesItsPortKindsNameAndKeepsTheOther) {
    const ConnectionSettings held{
        "COM1", "LPT1", "COM1", 9600, LineParity::None, 1, 8, FlowControl::None, Language::English};
    struct Case {
        const char* port;
        const char* lptName;
        const char* comName;
    };
    // A serial choice replaces comName, a parallel one lptName, and an empty port neither.
    const Case cases[] = {{"COM3", "LPT1", "COM3"}, {"LPT2", "LPT2", "COM1"}, {"", "LPT1", "COM1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        const ConnectionSettings chosen{c.port,
                                        "LPT2",
                                        "COM3",
                                        19200,
                                        LineParity::Even,
                                        2,
                                        7,
                                        FlowControl::DtrDsr,
                                        Language::Japanese};
        ConnectionSettings settings = held;
        TakeConnectionChoice(settings, chosen);
        // Language always comes from the held settings, never from the choice.
        const ConnectionSettings expected{c.port, c.lptName,           c.comName,
                                          19200,  LineParity::Even,    2,
                                          7,      FlowControl::DtrDsr, Language::English};
        EXPECT_EQ(settings, expected);
    }
}

} // namespace
} // namespace zelmor

namespace zelmor {
namespace {

// Parity and flow control are stored as the connection dialog's row codes (and two codes the
// file may hold without a row); a code no row shows reads as none, as the dialog shows it.
TEST(InitialConnect, ParityAndFlowCodesReadAndWriteBack) {
    struct Case {
        int code;
        LineParity parity;
        FlowControl flow;
        int parityWritten;
        int flowWritten;
    };
    // Codes 0 to 3 are rows of both lists. Code 4 has a flow row but no parity row, so it reads as
    // parity None and is written back as 3. Codes 7 and -1 have no row in either list and come
    // back as 3 and 0.
    const Case cases[] = {
        {0, LineParity::Keep, FlowControl::None, 0, 0},
        {1, LineParity::Even, FlowControl::DtrDsr, 1, 1},
        {2, LineParity::Odd, FlowControl::XonXoff, 2, 2},
        {3, LineParity::None, FlowControl::RtsCts, 3, 3},
        {4, LineParity::None, FlowControl::Unchanged, 3, 4},
        {7, LineParity::None, FlowControl::None, 3, 0},
        {-1, LineParity::None, FlowControl::None, 3, 0},
    };
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string code = std::to_string(c.code);
        // One code goes into both keys, so a single file checks both mappings.
        WriteFile(path, "[InitialConnect]\nPORT____=COM1\nPARITYBT=" + code + "\nBUSYCTRL=" + code +
                            "\n");
        const ConnectionSettings read = LoadInitialConnect(path);
        EXPECT_EQ(read.parity, c.parity);
        EXPECT_EQ(read.busyControl, c.flow);
        // The settings just read are saved over the same file, and only the two coded keys are
        // checked.
        Save(read, path);
        const std::string written = ReadFile(path);
        EXPECT_NE(written.find("PARITYBT=" + std::to_string(c.parityWritten) + "\n"),
                  std::string::npos)
            << written;
        EXPECT_NE(written.find("BUSYCTRL=" + std::to_string(c.flowWritten) + "\n"),
                  std::string::npos)
            << written;
    }
}

} // namespace
} // namespace zelmor

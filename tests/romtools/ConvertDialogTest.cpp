/*
 * Exercises the conversion page (CConvertDialog) through a Page fixture that answers every message
 * box with OK, recording its text and whether Convert was enabled at that moment, and answers file
 * dialogs through an optional fileAnswer function. Tests set source and output paths, choose a
 * format with the radio buttons and click Convert, then check the recorded messages, the progress
 * bar and the records read back from the output with the RecordFile helpers. Source texts are
 * built with the ImageText helpers. Other tests cover field filtering, enabling by format, failure
 * texts and the keys saved to a profile file.
 */
#include "pages/romtools/ConvertDialog.h"

#include "platform/profile/ProfileFile.h"
#include "platform/ui/MessageBox.h"
#include "tests/romtools/ImageText.h"
#include "tests/romtools/RecordFile.h"
#include "tests/support/TempDir.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace zelmor {
namespace {

using test::Counting;
using test::Lines;
using test::ReadFile;
using test::ReadRecords;
using test::S1;
using test::TempDir;
using test::WriteFile;

// Control ids of the conversion page, restated so that a change to them shows.
constexpr int kConvert = 1200, kBar = 1201, kSource = 1202, kOutput = 1203, kBrowseOutput = 1205,
              kSRecord = 1206, kIntelHex = 1207, kBinary = 1208, kAddressChange = 1209,
              kNewBase = 1210, kChecksum = 1211;

// The page's texts, restated.
const QString kNoAddress = QStringLiteral("アドレスが指定されていません");
// Texts compared with the recorded messages for a finished conversion and for a source the chosen
// format refuses.
const QString kDone = QStringLiteral("変換が終了しました");
const QString kWrongFormat = QStringLiteral("ファイルのフォーマット形式が違います");

struct Page {
    Page() {
        EXPECT_TRUE(page.Create(&mainWindow));
        auto responders = std::make_shared<ui::Responders>();
        responders->message = [this](QWidget* owner, const ui::MessageRequest& request) {
            EXPECT_EQ(owner, &page);
            messages.push_back(request.text);
            // Recorded so a test can tell that Convert is disabled while the closing message is
            // shown.
            convertEnabledAtMessage.push_back(page.IsItemEnabled(kConvert));
            return ui::IDOK;
        };
        responders->file = [this](QWidget* owner, ui::FileDialogKind kind, const QString& initial,
                                  const QString& filter) {
            return fileAnswer ? fileAnswer(owner, kind, initial, filter) : QString();
        };
        ui::HandResponders(mainWindow, std::move(responders));
    }
    decltype(ui::Responders::file) fileAnswer; // Cancel when empty
    void Type(int id, const QString& text) { QTest::keyClicks(page.itemAs<QLineEdit>(id), text); }
    void Paths(const std::string& source, const std::string& output) {
        page.SetItemText(kSource, QString::fromStdString(source));
        page.SetItemText(kOutput, QString::fromStdString(output));
    }
    // Reads the bar's value; a finished conversion leaves it at 100.
    int Progress() const { return page.itemAs<QProgressBar>(kBar)->value(); }
    QWidget mainWindow;
    CConvertDialog page{&mainWindow};
    std::vector<QString> messages;
    std::vector<bool> convertEnabledAtMessage;
    TempDir dir;
    std::string source = dir.file("image.mot");
    std::string output = dir.file("image.bin");
};

// A fresh page has no format and no base, and the page's parent is the main window given at
// construction.
TEST(ConvertDialog, StartsWithEmptyFieldsAndNoFormat) {
    Page p;
    EXPECT_EQ(p.page.ItemText(kSource), "");
    EXPECT_EQ(p.page.ItemText(kOutput), "");
    EXPECT_EQ(p.page.ItemText(kNewBase), "");
    EXPECT_FALSE(p.page.IsItemChecked(kAddressChange));
    EXPECT_FALSE(p.page.IsItemChecked(kChecksum));
    EXPECT_EQ(p.page.format(), RomFormat::None);
    EXPECT_EQ(p.page.newBase(), 0u);
    EXPECT_EQ(p.page.parentWidget(), &p.mainWindow);
}

TEST(ConvertDialog, NewBaseTakesBackWhatIsNotAHexDigit) {
    Page p;
    // "G" is refused key by key, leaving "12", which parses as 0x12.
    p.Type(kNewBase, "12G");
    EXPECT_EQ(p.page.ItemText(kNewBase), "12");
    EXPECT_EQ(p.page.newBaseText(), "12");
    EXPECT_EQ(p.page.newBase(), 0x12u);
    p.page.itemAs<QLineEdit>(kNewBase)->clear();
    // Both letter cases are accepted; the ninth character does not fit, so the value is
    // 0xABCDEF01.
    p.Type(kNewBase, "aBcDeF019");
    EXPECT_EQ(p.page.ItemText(kNewBase), "aBcDeF01") << "a ninth digit is refused";
    EXPECT_EQ(p.page.newBase(), 0xABCDEF01u);
    p.page.itemAs<QLineEdit>(kNewBase)->clear();
    EXPECT_EQ(p.page.newBase(), 0u) << "an empty field counts as 0";
}

TEST(ConvertDialog, FormatButtons) {
    Page p;
    // The binary format disables the address change and enables the base, filling it with "0".
    p.page.ClickItem(kBinary);
    EXPECT_EQ(p.page.format(), RomFormat::Binary);
    EXPECT_EQ(p.page.ItemText(kNewBase), "0") << "the binary format always needs a base";
    EXPECT_FALSE(p.page.IsItemEnabled(kAddressChange));
    EXPECT_TRUE(p.page.IsItemEnabled(kNewBase));

    // S-record enables the address change, but the base only once that box is checked; Intel HEX
    // then keeps the base enabled, as the box stays checked.
    p.page.ClickItem(kSRecord);
    EXPECT_EQ(p.page.format(), RomFormat::SRecord);
    EXPECT_TRUE(p.page.IsItemEnabled(kAddressChange));
    EXPECT_FALSE(p.page.IsItemEnabled(kNewBase)) << "1209 is not checked";
    p.page.ClickItem(kAddressChange);
    EXPECT_TRUE(p.page.IsItemEnabled(kNewBase));
    p.page.ClickItem(kIntelHex);
    EXPECT_EQ(p.page.format(), RomFormat::IntelHex);
    EXPECT_TRUE(p.page.IsItemEnabled(kNewBase));

    // Checking the address change fills an empty field with 0, and keeps typed paths.
    Page q;
    q.page.ClickItem(kSRecord);
    q.Type(kSource, "/roms/typed.mot");
    q.page.ClickItem(kAddressChange);
    EXPECT_EQ(q.page.ItemText(kNewBase), "0");
    EXPECT_EQ(q.page.ItemText(kSource), "/roms/typed.mot");
}

TEST(ConvertDialog, BinaryImageIsPlacedFromTheBase) {
    Page p;
    // 250 bytes placed from base 0 fill records at 0, 124 and 248, the last holding 2 bytes; the
    // output is 3 × 128 bytes.
    WriteFile(p.source, std::string(250, '\x42'));
    p.Paths(p.source, p.output);
    p.page.ClickItem(kBinary);
    p.page.ClickItem(kConvert);
    EXPECT_EQ(p.messages, std::vector<QString>{kDone});
    // Convert is disabled while the closing message is shown and enabled again afterwards.
    EXPECT_EQ(p.convertEnabledAtMessage, std::vector<bool>{false});
    EXPECT_TRUE(p.page.IsItemEnabled(kConvert));
    const auto records = ReadRecords(p.output);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].address, 0u);
    EXPECT_EQ(records[1].address, 124u);
    EXPECT_EQ(records[2].address, 248u);
    EXPECT_EQ(p.Progress(), 100);
    EXPECT_EQ(ReadFile(p.output).size() % 128, 0u);
}

TEST(ConvertDialog, MissingAddressStopsTheConversion) {
    Page p;
    WriteFile(p.source, Lines({S1(0x8000, Counting(16))}));
    p.Paths(p.source, p.output);
    p.page.ClickItem(kSRecord);
    p.page.ClickItem(kAddressChange);
    // Cleared after checking the box, which had filled in "0", so no base is given; the page then
    // writes no output.
    p.page.itemAs<QLineEdit>(kNewBase)->clear();
    p.page.ClickItem(kConvert);
    EXPECT_EQ(p.messages, std::vector<QString>{kNoAddress});
    EXPECT_FALSE(std::filesystem::exists(p.output));

    // With an address the image moves there.
    p.messages.clear();
    // The record read at 0x8000 is moved to the typed base 0x2000.
    p.Type(kNewBase, "2000");
    p.page.ClickItem(kConvert);
    EXPECT_EQ(p.messages, std::vector<QString>{kDone});
    EXPECT_EQ(ReadRecords(p.output).at(0).address, 0x2000u);
}

TEST(ConvertDialog, NoFormatChosen) {
    Page p;
    p.Paths(p.source, p.output);
    // Without a format two messages come, the request for a format and then the one naming the
    // source, which this test never wrote.
    p.page.ClickItem(kConvert);
    EXPECT_EQ(p.messages,
              (std::vector<QString>{
                  QStringLiteral("フォーマットタイプを指定してください"),
                  QString::fromStdString("入力ファイルが開けません（" + p.source + "）")}));
}

TEST(ConvertDialog, ChecksumOption) {
    Page p;
    // With the checksum test on, this record is refused and no output is made; with the box
    // cleared again, the same record converts into one 128-byte record.
    WriteFile(p.source, "S1070000AABBCCDDEB\n");
    p.Paths(p.source, p.output);
    p.page.ClickItem(kSRecord);
    p.page.ClickItem(kChecksum);
    p.page.ClickItem(kConvert);
    EXPECT_EQ(p.messages, std::vector<QString>{QString::fromStdString(
                              "入力ファイルのサム値が間違っています（" + p.source + "）")});
    EXPECT_FALSE(std::filesystem::exists(p.output));
    p.messages.clear();
    p.page.ClickItem(kChecksum);
    p.page.ClickItem(kConvert);
    EXPECT_EQ(p.messages, std::vector<QString>{kDone});
    EXPECT_EQ(ReadFile(p.output).size(), 128u);
}

TEST(ConvertDialog, OutputFolderMissingThenPresent) {
    Page p;
    WriteFile(p.source, Lines({S1(0x0000, Counting(16))}));
    const std::string missing = p.dir.file("nowhere/out.bin");
    // The folder "nowhere" is missing, so the message names the output path; the same page then
    // succeeds once the path points into an existing folder.
    p.Paths(p.source, missing);
    p.page.ClickItem(kSRecord);
    p.page.ClickItem(kConvert);
    EXPECT_EQ(p.messages, std::vector<QString>{QString::fromStdString("出力ファイルが開けません（" +
                                                                      missing + "）")});
    p.messages.clear();
    p.Paths(p.source, p.output);
    p.page.ClickItem(kConvert);
    EXPECT_EQ(p.messages, std::vector<QString>{kDone});
}

// An empty output field names no file: the page says it cannot open it and creates nothing,
// neither in the source's folder nor in the working folder.
TEST(ConvertDialog, AnEmptyOutputPathCreatesNothing) {
    Page p;
    WriteFile(p.source, Lines({S1(0x0000, Counting(16))}));
    const auto names = [](const std::filesystem::path& folder) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    // Taken before the click so that only new entries in the working folder would show.
    const auto workingBefore = names(std::filesystem::current_path());
    p.Paths(p.source, "");
    p.page.ClickItem(kSRecord);
    p.page.ClickItem(kConvert);
    EXPECT_EQ(p.messages, std::vector<QString>{QString::fromUtf8("出力ファイルが開けません（）")});
    EXPECT_EQ(names(p.dir.path()), std::vector<std::string>{"image.mot"});
    EXPECT_EQ(names(std::filesystem::current_path()), workingBefore);
}

TEST(ConvertDialog, RefusedSourcesShowTheirTexts) {
    Page p;
    p.Paths(p.source, p.output);
    p.page.ClickItem(kSRecord);
    // A line of another format; then records that would erase earlier data.
    for (const std::string& text : {std::string(":0400000001020304F2\n"),
                                    Lines({S1(0x0100, Counting(16)), S1(0x00F0, Counting(16))})}) {
        p.messages.clear();
        WriteFile(p.source, text);
        p.page.ClickItem(kConvert);
        EXPECT_EQ(p.messages, std::vector<QString>{kWrongFormat});
        EXPECT_FALSE(std::filesystem::exists(p.output));
    }
    // A source that opens but cannot be read.
    p.messages.clear();
    // A folder opens as a source but cannot be read; under the binary format the page shows the
    // text that names it.
    std::filesystem::create_directory(p.dir.file("folder"));
    p.Paths(p.dir.file("folder"), p.output);
    p.page.ClickItem(kBinary);
    p.page.ClickItem(kConvert);
    EXPECT_EQ(p.messages, std::vector<QString>{QString::fromStdString(
                              "入力ファイルが開けません（" + p.dir.file("folder") + "）")});
    EXPECT_FALSE(std::filesystem::exists(p.output));
}

TEST(ConvertDialog, FailedWriteShowsItsCause) {
    Page p;
    WriteFile(p.source, std::string(64 * 1024, '\x01'));
    p.Paths(p.source, p.output);
    p.page.ClickItem(kBinary);
    // The file size limit drops to 4096 bytes, well below the 64 KiB source, and SIGXFSZ is
    // ignored so the oversized write fails with an error instead of ending the process. Both are
    // restored right after the click, before any assertion can leave the test early.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    p.page.ClickItem(kConvert);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(p.messages,
              std::vector<QString>{QStringLiteral("書き込みエラーです（ディスク フル）")});
    // The partly written output is removed after the failure, and Convert is enabled again.
    EXPECT_FALSE(std::filesystem::exists(p.output));
    EXPECT_TRUE(p.page.IsItemEnabled(kConvert));
}

TEST(ConvertDialog, CauseTexts) {
    EXPECT_EQ(CConvertDialog::CauseText(FileCause::None), "エラーなし");
    EXPECT_EQ(CConvertDialog::CauseText(FileCause::AccessDenied), "ファイル アクセス禁止");
    EXPECT_EQ(CConvertDialog::CauseText(FileCause::DiskFull), "ディスク フル");
    // The end-of-file text ends with a space, and the comparison requires it.
    EXPECT_EQ(CConvertDialog::CauseText(FileCause::EndOfFile), "ファイルの終わりに到達 ");
}

TEST(ConvertDialog, BrowseOutputAddsTheExtension) {
    Page p;
    // The save dialog answers a path without an extension; the page appends ".bin".
    p.fileAnswer = [](QWidget*, ui::FileDialogKind kind, const QString&, const QString&) {
        EXPECT_EQ(kind, ui::FileDialogKind::Save);
        return QStringLiteral("/roms/firmware");
    };
    p.page.ClickItem(kBrowseOutput);
    EXPECT_EQ(p.page.ItemText(kOutput), "/roms/firmware.bin");
    EXPECT_EQ(p.page.outputPath(), "/roms/firmware.bin");
}

TEST(ConvertDialog, SaveWritesTheSixKeysInOrder) {
    struct Case {
        const char* source;
        const char* output;
        const char* base;
        bool addressChange;
        bool checksum;
        int formatButton; // 0: none clicked
        const char* expected;
    };
    // With no button clicked CNV_MODE is −1; S-record, Intel HEX and binary save 0, 1 and 2. The
    // binary click fills the empty base with "0", so that case saves CNV_WRT_ADDR=0. Paths are
    // saved in UTF-8 as typed.
    const Case cases[] = {
        {"", "", "", false, false, 0,
         "[ConvertDialog]\nCNV_CNV_PATH=\nCNV_WRT_PATH=\nCNV_WRT_ADDR=\nCNV_MODE=-1\n"
         "CNV_CHK_ADDR=0\nCNV_CHK__SUM=0\n"},
        {"/roms/ファーム.mot", "/out/fw.bin", "8000", true, true, kSRecord,
         "[ConvertDialog]\nCNV_CNV_PATH=/roms/ファーム.mot\nCNV_WRT_PATH=/out/fw.bin\n"
         "CNV_WRT_ADDR=8000\nCNV_MODE=0\nCNV_CHK_ADDR=1\nCNV_CHK__SUM=1\n"},
        {"/a.hex", "", "", false, true, kIntelHex,
         "[ConvertDialog]\nCNV_CNV_PATH=/a.hex\nCNV_WRT_PATH=\nCNV_WRT_ADDR=\nCNV_MODE=1\n"
         "CNV_CHK_ADDR=0\nCNV_CHK__SUM=1\n"},
        {"/a.bin", "", "", false, false, kBinary,
         "[ConvertDialog]\nCNV_CNV_PATH=/a.bin\nCNV_WRT_PATH=\nCNV_WRT_ADDR=0\nCNV_MODE=2\n"
         "CNV_CHK_ADDR=0\nCNV_CHK__SUM=0\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("ZelmorMaintenance.ini");
        Page p;
        p.page.SetItemText(kSource, QString::fromUtf8(c.source));
        p.page.SetItemText(kOutput, QString::fromUtf8(c.output));
        p.page.SetItemText(kNewBase, QString::fromUtf8(c.base));
        p.page.CheckItem(kAddressChange, c.addressChange);
        p.page.CheckItem(kChecksum, c.checksum);
        // Format clicked after the base is set, so the binary click can fill it.
        if (c.formatButton != 0) {
            p.page.ClickItem(c.formatButton);
        }

        {
            profile::ProfileFile file(path);
            p.page.SaveSettings(file);
            ASSERT_FALSE(file.Save());
        }
        EXPECT_EQ(ReadFile(path), c.expected);
        EXPECT_EQ(p.page.sourcePath(), c.source);
        EXPECT_EQ(p.page.outputPath(), c.output);
    }
}

TEST(ConvertDialog, SaveLeavesTheRestOfTheFileAlone) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    WriteFile(path, "[InitialConnect]\nPORT____=COM1\n");
    Page p;
    {
        profile::ProfileFile file(path);
        p.page.SaveSettings(file);
        ASSERT_FALSE(file.Save());
    }
    // rfind with position 0 tests that the file still starts with the existing section; the page's
    // section comes after it.
    EXPECT_EQ(ReadFile(path).rfind("[InitialConnect]\nPORT____=COM1\n", 0), 0u);
    EXPECT_NE(ReadFile(path).find("[ConvertDialog]\nCNV_CNV_PATH=\n"), std::string::npos);
}

} // namespace
} // namespace zelmor

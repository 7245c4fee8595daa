/*
 * Drives the checksum page (CCheckSumDialog) through a Page fixture that creates it under a plain
 * main window, records the text of every message box it raises and answers its file dialogs with a
 * preset path. Each test builds a fresh Page, fills fields either directly or by simulated typing,
 * clicks controls by id, then checks enabled states, field texts, parsed values, recorded messages
 * and the record files left in a temporary folder. Record files are built and read back with the
 * test RecordFile helpers, so results are compared as records rather than raw bytes.
 */
#include "pages/romtools/CheckSumDialog.h"

#include "platform/profile/ProfileFile.h"
#include "platform/ui/MessageBox.h"
#include "tests/romtools/RecordFile.h"
#include "tests/support/TempDir.h"

#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace zelmor {
namespace {

using test::FileRecord;
using test::ReadFile;
using test::ReadRecords;
using test::RecordBytes;
using test::TempDir;
using test::WriteFile;

// Control ids of the checksum page, restated so that a change to them shows.
constexpr int kCalculate = 1300, kWriteSum = 1301, kSumValue = 1302, kCheckPath = 1303,
              kBrowseCheck = 1304, kSumPath = 1305, kByte = 1307, kWord = 1308, kLong = 1309,
              kLittle = 1310, kBig = 1311, kStart = 1312, kEnd = 1313, kTarget = 1314,
              kStoreAddress = 1210;

// Texts compared with the recorded messages: the one for a check file that cannot be read, the one
// for a sum file that cannot be created, and the one for a finished write.
const QString kReadFailed = QStringLiteral("読込ファイルがオープンできませんでした");
const QString kWriteFailed = QStringLiteral("書込ファイルがオープンできませんでした");
const QString kWritten = QStringLiteral("サム値の書込みが終了しました");

// Builds one record's 124 data bytes: the given leading values, then 0xFF up to 124; for example
// Data({1, 2, 3, 4}) gives 01 02 03 04 and 120 bytes of FF.
std::vector<std::uint8_t> Data(std::initializer_list<int> head) {
    std::vector<std::uint8_t> data;
    for (const int v : head) {
        data.push_back(static_cast<std::uint8_t>(v));
    }
    data.resize(124, 0xFF);
    return data;
}

// Members are built in declaration order, so mainWindow exists before page is given it as parent,
// and dir exists before check and sum name files inside it; the constructor body runs only after
// all of them.
struct Page {
    Page() {
        // The responders are handed to mainWindow, so prompts the page raises are answered here
        // instead of opening real dialogs.
        EXPECT_TRUE(page.Create(&mainWindow));
        auto responders = std::make_shared<ui::Responders>();
        // Every message is recorded and answered with OK; the owner check requires the page
        // itself, not the main window, to own each message box.
        responders->message = [this](QWidget* owner, const ui::MessageRequest& request) {
            EXPECT_EQ(owner, &page);
            messages.push_back(request.text);
            return ui::IDOK;
        };
        responders->file = [this](QWidget*, ui::FileDialogKind, const QString&, const QString&) {
            return fileChosen;
        };
        ui::HandResponders(mainWindow, std::move(responders));
    }
    QString fileChosen; // what a file dialog answers; empty is Cancel
    // Type sends real key clicks, so the field's input filter applies; Set writes the text
    // directly and skips it.
    void Type(int id, const QString& text) { QTest::keyClicks(page.itemAs<QLineEdit>(id), text); }
    void Set(int id, const std::string& text) {
        page.SetItemText(id, QString::fromStdString(text));
    }
    // The record file of the checks: one record at 0 holding 01 02 03 04.
    void Prepare(const std::string& start = "0", const std::string& end = "3") {
        // The default range 0–3 covers exactly the four leading bytes; the FF bytes after them lie
        // outside it.
        WriteFile(check, RecordBytes({{0x0000, Data({0x01, 0x02, 0x03, 0x04})}}));
        Set(kCheckPath, check);
        Set(kStart, start);
        Set(kEnd, end);
    }
    QWidget mainWindow;
    CCheckSumDialog page{&mainWindow};
    std::vector<QString> messages;
    TempDir dir;
    std::string check = dir.file("check.bin");
    std::string sum = dir.file("sum.bin");
};

// A fresh page has no computed value, so only Calculate is enabled; byte units and big-endian
// order are the defaults even though no radio button is shown checked.
TEST(CheckSumDialog, WriteSumWaitsForAComputedValue) {
    Page p;
    EXPECT_FALSE(p.page.IsItemEnabled(kWriteSum));
    EXPECT_TRUE(p.page.IsItemEnabled(kCalculate));
    for (const int id : {kCheckPath, kSumPath, kStart, kEnd, kTarget, kStoreAddress}) {
        EXPECT_EQ(p.page.ItemText(id), "") << id;
    }
    for (const int id : {kByte, kWord, kLong, kBig, kLittle}) {
        EXPECT_FALSE(p.page.IsItemChecked(id)) << id;
    }
    EXPECT_EQ(p.page.unit(), SumUnit::Byte);
    EXPECT_EQ(p.page.byteOrder(), SumByteOrder::Big);
    EXPECT_EQ(p.page.sumValue(), 0u);
}

// Typing goes key by key: 'G' and 'x' are refused, leaving "12", and of the next seven keys only
// six fit, as eight hex digits fill a 32-bit value.
TEST(CheckSumDialog, HexFieldsTakeBackWhatDoesNotFit) {
    Page p;
    for (const int id : {kStart, kEnd, kStoreAddress}) {
        p.Type(id, "1G2x");
        EXPECT_EQ(p.page.ItemText(id), "12") << id;
        p.Type(id, "3456789");
        EXPECT_EQ(p.page.ItemText(id), "12345678") << id << ": a ninth digit is refused";
    }
    EXPECT_EQ(p.page.start(), 0x12345678u);
    EXPECT_EQ(p.page.end(), 0x12345678u);
    EXPECT_EQ(p.page.storeAddress(), 0x12345678u);

    // The target takes as many digits as the unit has: 2, 4 or 8.
    p.Type(kTarget, "ABC");
    EXPECT_EQ(p.page.ItemText(kTarget), "AB");
    p.page.ClickItem(kWord);
    EXPECT_EQ(p.page.ItemText(kTarget), "0") << "a new unit resets the target";
    // Cleared first so the word limit is tested from an empty field: of "12345" only "1234" is
    // kept.
    p.page.itemAs<QLineEdit>(kTarget)->clear();
    p.Type(kTarget, "12345");
    EXPECT_EQ(p.page.ItemText(kTarget), "1234");
    EXPECT_EQ(p.page.target(), 0x1234u);
    p.page.ClickItem(kWord);
    EXPECT_EQ(p.page.ItemText(kTarget), "1234") << "the same unit again changes nothing";
    p.page.ClickItem(kLong);
    EXPECT_EQ(p.page.ItemText(kTarget), "0");
    EXPECT_EQ(p.page.target(), 0u);
    EXPECT_TRUE(p.page.IsItemChecked(kLong));
    EXPECT_FALSE(p.page.IsItemChecked(kWord));
}

// The check file does not exist, yet the only message is about the range: start 0x10 above end 0xF
// is refused before any read.
TEST(CheckSumDialog, ReversedRangeIsRefusedBeforeTheFileIsOpened) {
    Page p;
    p.Set(kCheckPath, p.dir.file("absent.bin"));
    p.Set(kStart, "10");
    p.Set(kEnd, "F");
    p.page.ClickItem(kCalculate);
    EXPECT_EQ(p.messages,
              std::vector<QString>{QStringLiteral("開始アドレスが終了アドレスよりも大きいです")});
}

TEST(CheckSumDialog, CalculateShowsTheSumValue) {
    struct Case {
        int unitButton;
        int orderButton;
        const char* shown;
    };
    // Sums of 01 02 03 04 over 0–3 and the value that brings them to target 0, shown in lower case
    // with as many digits as the unit; for words big-endian, 0x0102 + 0x0304 = 0x0406 and 0x10000
    // − 0x0406 = 0xFBFA; for longs little-endian, 0x100000000 − 0x04030201 = 0xFBFCFDFF.
    const Case cases[] = {
        {kByte, kBig, "0xf6"},
        {kWord, kBig, "0xfbfa"},
        {kWord, kLittle, "0xf9fc"},
        {kLong, kLittle, "0xfbfcfdff"},
    };
    // A fresh page per case, so clicks from an earlier case cannot carry over.
    for (const Case& c : cases) {
        Page p;
        p.Prepare();
        p.page.ClickItem(c.unitButton);
        p.page.ClickItem(c.orderButton);
        p.page.ClickItem(kCalculate);
        EXPECT_TRUE(p.messages.empty());
        EXPECT_EQ(p.page.ItemText(kSumValue), c.shown);
        EXPECT_TRUE(p.page.IsItemEnabled(kWriteSum));
        EXPECT_TRUE(p.page.IsItemEnabled(kCalculate));
    }
}

// A sum value belongs to the file, range, unit, order and target it was computed for: a change
// to any of them disables Write Sum until the next calculation, so a stale value is never
// written.
TEST(CheckSumDialog, ChangedInputMakesTheSumStale) {
    struct Case {
        const char* name;
        std::function<void(Page&)> change;
        bool stale;
    };
    // Each case makes one change after a calculation; stale says whether Write Sum must then be
    // disabled. A refused key leaves the text unchanged and re-clicking the chosen unit changes
    // nothing, while the store address and sum path do not enter the value.
    const Case cases[] = {
        {"file", [](Page& p) { p.Type(kCheckPath, "x"); }, true},
        {"file chosen",
         [](Page& p) {
             p.fileChosen = QStringLiteral("/roms/other.bin");
             p.page.ClickItem(kBrowseCheck);
             EXPECT_EQ(p.page.ItemText(kCheckPath), "/roms/other.bin");
         },
         true},
        {"start", [](Page& p) { p.Type(kStart, "1"); }, true},
        {"end", [](Page& p) { p.Type(kEnd, "0"); }, true},
        {"target", [](Page& p) { p.Type(kTarget, "5"); }, true},
        {"unit", [](Page& p) { p.page.ClickItem(kWord); }, true},
        {"order", [](Page& p) { p.page.ClickItem(kLittle); }, true},
        {"refused character", [](Page& p) { p.Type(kEnd, "G"); }, false},
        {"same unit", [](Page& p) { p.page.ClickItem(kByte); }, false},
        {"store address", [](Page& p) { p.Type(kStoreAddress, "10"); }, false},
        {"sum file", [](Page& p) { p.Type(kSumPath, "/x.bin"); }, false},
    };
    for (const Case& c : cases) {
        Page p;
        p.Prepare();
        // Byte and Big are clicked explicitly so that the "same unit" case really re-clicks the
        // chosen unit.
        p.page.ClickItem(kByte);
        p.page.ClickItem(kBig);
        p.page.ClickItem(kCalculate);
        ASSERT_TRUE(p.page.IsItemEnabled(kWriteSum)) << c.name;
        c.change(p);
        EXPECT_EQ(p.page.IsItemEnabled(kWriteSum), !c.stale) << c.name;
    }
}

TEST(CheckSumDialog, WriteSumStoresTheValue) {
    for (const bool little : {false, true}) {
        Page p;
        // End 0x7B takes in all 124 bytes of the record, so the zeros at the store address are
        // inside the range.
        p.Prepare("0", "7B");
        // Zeros where the value goes, so that the written file sums to the target.
        std::vector<std::uint8_t> data(124, 0x00);
        data[0] = 0x01;
        data[1] = 0x02;
        WriteFile(p.check, RecordBytes({{0x0000, data}}));
        p.page.ClickItem(kWord);
        p.page.ClickItem(little ? kLittle : kBig);
        // Big-endian trace: the words sum to 0x0102, so the value is 0x1234 − 0x0102 = 0x1132,
        // stored as 11 32 at 0x10 and 0x11; little-endian the sum is 0x0201 and the bytes are
        // stored low first.
        p.Type(kTarget, "1234");
        p.page.ClickItem(kCalculate);
        ASSERT_TRUE(p.page.IsItemEnabled(kWriteSum));
        p.Set(kSumPath, p.sum);
        p.Set(kStoreAddress, "10");
        p.page.ClickItem(kWriteSum);
        EXPECT_EQ(p.messages, std::vector<QString>{kWritten});
        const std::vector<FileRecord> out = ReadRecords(p.sum);
        ASSERT_EQ(out.size(), 1u);
        const std::uint32_t value = p.page.sumValue();
        EXPECT_EQ(out[0].data[0x10], little ? (value & 0xFF) : (value >> 8));
        EXPECT_EQ(out[0].data[0x11], little ? (value >> 8) : (value & 0xFF));

        // The written file has the target checksum.
        p.messages.clear();
        // The target field still holds 1234, and the written file now sums to exactly that, so the
        // value still needed is 0x0000.
        p.Set(kCheckPath, p.sum);
        p.page.ClickItem(kCalculate);
        EXPECT_EQ(p.page.ItemText(kSumValue), "0x0000");
    }
}

TEST(CheckSumDialog, ReadAndWriteFailuresUseThePageTexts) {
    Page p;
    p.Set(kCheckPath, p.dir.file("absent.bin"));
    p.page.ClickItem(kCalculate);
    EXPECT_EQ(p.messages, std::vector<QString>{kReadFailed});
    EXPECT_FALSE(p.page.IsItemEnabled(kWriteSum));
    // A failed read leaves the value field empty and Write Sum disabled.
    EXPECT_EQ(p.page.ItemText(kSumValue), "");

    // A record file that cannot be read is not a result either.
    p.messages.clear();
    // A folder path fails with the same text as a missing file.
    std::filesystem::create_directory(p.dir.file("folder"));
    p.Set(kCheckPath, p.dir.file("folder"));
    p.page.ClickItem(kCalculate);
    EXPECT_EQ(p.messages, std::vector<QString>{kReadFailed});
    EXPECT_FALSE(p.page.IsItemEnabled(kWriteSum));

    p.messages.clear();
    p.Prepare();
    p.page.ClickItem(kCalculate);
    ASSERT_TRUE(p.page.IsItemEnabled(kWriteSum));
    // The folder "nowhere" does not exist, so the sum file cannot be created; the computed value
    // stays usable.
    p.Set(kSumPath, p.dir.file("nowhere/sum.bin"));
    p.page.ClickItem(kWriteSum);
    EXPECT_EQ(p.messages, std::vector<QString>{kWriteFailed});
    EXPECT_TRUE(p.page.IsItemEnabled(kWriteSum)) << "the value is still good";

    p.messages.clear();
    p.Set(kSumPath, p.sum);
    // A word at 0xFFFFFFFF would need address 0x100000000 for its second byte, past 32 bits.
    // Clicking Word resets the target and makes the value stale, hence the new calculation before
    // Write Sum; the refusal comes before the sum file is created.
    p.Set(kStoreAddress, "FFFFFFFF");
    p.page.ClickItem(kWord);
    p.page.ClickItem(kCalculate);
    p.page.ClickItem(kWriteSum);
    EXPECT_EQ(p.messages, std::vector<QString>{QStringLiteral("格納アドレスが範囲外です")});
    EXPECT_FALSE(std::filesystem::exists(p.sum));
}

// A fresh page saves all eight keys with empty texts and 0 for unit and order, that is byte units
// and big-endian; Save returning false is what these tests take as success.
TEST(CheckSumDialog, SaveWritesTheEightKeysInOrder) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    Page empty;
    {
        profile::ProfileFile file(path);
        empty.page.SaveSettings(file);
        ASSERT_FALSE(file.Save());
    }
    EXPECT_EQ(ReadFile(path), "[CheckSumDialog]\nSUM_PATH=\nSUM__SET=\nSUM_STRT=\nSUM__END=\n"
                              "SUM_ADDR=\nSUM_AJST=\nSUM_UNIT=0\nSUM_MODE=0\n");

    Page p;
    p.page.SetItemText(kCheckPath, "/roms/in.bin");
    p.page.SetItemText(kSumPath, "/roms/out.bin");
    p.page.SetItemText(kStart, "0");
    p.page.SetItemText(kEnd, "1FFFF");
    p.page.SetItemText(kStoreAddress, "1FFFE");
    p.page.ClickItem(kWord);
    p.page.ClickItem(kLittle);
    // Set after the unit click, which would otherwise reset the target to "0"; Word saves as
    // SUM_UNIT=1 and Little as SUM_MODE=1.
    p.page.SetItemText(kTarget, "ab");
    {
        profile::ProfileFile file(path);
        p.page.SaveSettings(file);
        ASSERT_FALSE(file.Save());
    }
    // Existing keys are rewritten where they stand, so the order holds on a second save too.
    EXPECT_EQ(ReadFile(path),
              "[CheckSumDialog]\nSUM_PATH=/roms/in.bin\nSUM__SET=/roms/out.bin\nSUM_STRT=0\n"
              "SUM__END=1FFFF\nSUM_ADDR=1FFFE\nSUM_AJST=ab\nSUM_UNIT=1\nSUM_MODE=1\n");
    EXPECT_EQ(p.page.checkPath(), "/roms/in.bin");
    EXPECT_EQ(p.page.storeAddressText(), "1FFFE");
    EXPECT_EQ(p.page.targetText(), "ab");
}

} // namespace
} // namespace zelmor

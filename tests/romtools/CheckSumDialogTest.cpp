#include "romtools/CheckSumDialog.h"

#include "platform/profile/ProfileFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace zelmor {
namespace {

using test::ReadFile;
using test::TempDir;

// Control ids of the checksum page, restated so that a change to them shows.
constexpr int kCheckPath = 1303, kSumPath = 1305, kStart = 1312, kEnd = 1313, kTarget = 1314,
              kStoreAddress = 1210, kCalculate = 1300, kWriteSum = 1301;

struct Page {
    Page() { EXPECT_TRUE(page.Create(&mainWindow)); }
    QWidget mainWindow;
    CCheckSumDialog page{&mainWindow};
};

TEST(CheckSumDialog, WriteSumWaitsForAComputedValue) {
    Page p;
    EXPECT_FALSE(p.page.IsItemEnabled(kWriteSum));
    EXPECT_TRUE(p.page.IsItemEnabled(kCalculate));
    for (const int id : {kCheckPath, kSumPath, kStart, kEnd, kTarget, kStoreAddress}) {
        EXPECT_EQ(p.page.ItemText(id), "") << id;
    }
    EXPECT_EQ(p.page.unit(), SumUnit::Byte);
    EXPECT_EQ(p.page.byteOrder(), SumByteOrder::Big);
    EXPECT_EQ(p.page.sumValue(), 0u);
}

TEST(CheckSumDialog, SaveWritesTheEightKeysInOrder) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    Page empty;
    {
        profile::ProfileFile file(path);
        empty.page.SaveSettings(file);
        ASSERT_TRUE(file.Save().saved);
    }
    EXPECT_EQ(ReadFile(path), "[CheckSumDialog]\nSUM_PATH=\nSUM__SET=\nSUM_STRT=\nSUM__END=\n"
                              "SUM_ADDR=\nSUM_AJST=\nSUM_UNIT=0\nSUM_MODE=0\n");

    Page p;
    p.page.SetItemText(kCheckPath, "/roms/in.bin");
    p.page.SetItemText(kSumPath, "/roms/out.bin");
    p.page.SetItemText(kStart, "0");
    p.page.SetItemText(kEnd, "1FFFF");
    p.page.SetItemText(kStoreAddress, "1FFFE");
    p.page.SetItemText(kTarget, "ab");
    {
        profile::ProfileFile file(path);
        p.page.SaveSettings(file);
        ASSERT_TRUE(file.Save().saved);
    }
    // Existing keys are rewritten where they stand, so the order holds on a second save too.
    EXPECT_EQ(ReadFile(path),
              "[CheckSumDialog]\nSUM_PATH=/roms/in.bin\nSUM__SET=/roms/out.bin\nSUM_STRT=0\n"
              "SUM__END=1FFFF\nSUM_ADDR=1FFFE\nSUM_AJST=ab\nSUM_UNIT=0\nSUM_MODE=0\n");
    EXPECT_EQ(p.page.checkPath(), "/roms/in.bin");
    EXPECT_EQ(p.page.storeAddressText(), "1FFFE");
    EXPECT_EQ(p.page.targetText(), "ab");
}

} // namespace
} // namespace zelmor

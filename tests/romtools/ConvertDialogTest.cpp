#include "romtools/ConvertDialog.h"

#include "platform/profile/ProfileFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace zelmor {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Control ids of the conversion page, restated so that a change to them shows.
constexpr int kSource = 1202, kOutput = 1203, kAddressChange = 1209, kNewBase = 1210,
              kChecksum = 1211;

struct Page {
    Page() { EXPECT_TRUE(page.Create(&mainWindow)); }
    QWidget mainWindow;
    CConvertDialog page{&mainWindow};
};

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

TEST(ConvertDialog, SaveWritesTheSixKeysInOrder) {
    struct Case {
        const char* source;
        const char* output;
        const char* base;
        bool addressChange;
        bool checksum;
        const char* expected;
    };
    const Case cases[] = {
        {"", "", "", false, false,
         "[ConvertDialog]\nCNV_CNV_PATH=\nCNV_WRT_PATH=\nCNV_WRT_ADDR=\nCNV_MODE=-1\n"
         "CNV_CHK_ADDR=0\nCNV_CHK__SUM=0\n"},
        {"/roms/ファーム.mot", "/out/fw.bin", "8000", true, true,
         "[ConvertDialog]\nCNV_CNV_PATH=/roms/ファーム.mot\nCNV_WRT_PATH=/out/fw.bin\n"
         "CNV_WRT_ADDR=8000\nCNV_MODE=-1\nCNV_CHK_ADDR=1\nCNV_CHK__SUM=1\n"},
        {"/a.hex", "", "", false, true,
         "[ConvertDialog]\nCNV_CNV_PATH=/a.hex\nCNV_WRT_PATH=\nCNV_WRT_ADDR=\nCNV_MODE=-1\n"
         "CNV_CHK_ADDR=0\nCNV_CHK__SUM=1\n"},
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

        {
            profile::ProfileFile file(path);
            p.page.SaveSettings(file);
            ASSERT_TRUE(file.Save().saved);
        }
        EXPECT_EQ(ReadFile(path), c.expected);
        EXPECT_EQ(p.page.sourcePath(), c.source);
        EXPECT_EQ(p.page.outputPath(), c.output);
        EXPECT_EQ(p.page.newBaseText(), c.base);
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
        ASSERT_TRUE(file.Save().saved);
    }
    EXPECT_EQ(ReadFile(path).rfind("[InitialConnect]\nPORT____=COM1\n", 0), 0u);
    EXPECT_NE(ReadFile(path).find("[ConvertDialog]\nCNV_CNV_PATH=\n"), std::string::npos);
}

} // namespace
} // namespace zelmor

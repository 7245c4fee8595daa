/*
 * Checks how the customization page sets itself up and how it handles the settings file, reading
 * results back through the page's own item accessors. Each test builds a Page fixture, a bare main
 * window with the dialog created under it, and calls SetupCategories or LoadLimits first. It then
 * checks list rows, captions, visibility, enabled state and the settings model. The limits test
 * writes an INI file into a temporary directory, loads it, inspects the records it shaped, then
 * saves and reads the file back.
 */
#include "pages/customize/MaintenanceDialog.h"

#include "platform/profile/ProfileFile.h"
#include "tests/support/TempDir.h"

#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace zelmor {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Control ids of the customization page, restated so that a change to them shows.
constexpr int kCategories = 2000, kSend = 2001, kReceive = 2002, kWrite = 2003;
// Inclusive id ranges of the page's shared control pool, starting at 4000, 4050, 4100, 4200, 4300
// and 4400; together they hold 32+12+32+32+25+32 = 165 ids.
constexpr std::pair<int, int> kPool[] = {{4000, 4031}, {4050, 4061}, {4100, 4131},
                                         {4200, 4231}, {4300, 4324}, {4400, 4431}};

// The members are declared in this order so that mainWindow exists before page is built from its
// address; Create runs only after both exist.
struct Page {
    Page() { EXPECT_TRUE(page.Create(&mainWindow)); }
    QStringList Categories() const {
        QStringList rows;
        for (int row = 0; row < page.GetCount(kCategories); ++row) {
            rows << page.GetLBText(kCategories, row);
        }
        return rows;
    }
    QWidget mainWindow;
    CMaintenanceDialog page{&mainWindow};
};

TEST(MaintenanceDialog, SetupInstallsCategoriesAndCaptionsInEachLanguage) {
    struct Case {
        int language;
        QStringList categories;
        QStringList buttons;
    };
    // Language 7 lists no category texts, so for it only the count, the selection and the English
    // captions are checked.
    const Case cases[] = {
        {0,
         {"メモリＳＷ                 ", "通信設定                   ",
          "メカ設定                   ", "文字設定                   ",
          "プレゼンタ設定             ", "ページレイアウト設定       "},
         {"送信", "受信", "メモリ書込"}},
        {1,
         {"Memory Switch              ", "Interface Setting          ",
          "Mechanical Setting         ", "Character Setting          ",
          "Presenter Setting           ", "Page Layout Setting           "},
         {"Send", "Receive", "Write"}},
        {7, {}, {"Send", "Receive", "Write"}}, // any language but 0 is English
    };
    // A fresh Page for each case, so nothing from an earlier language carries over.
    for (const Case& c : cases) {
        Page p;
        p.page.SetupCategories(LanguageFromCode(c.language));
        if (!c.categories.isEmpty()) {
            EXPECT_EQ(p.Categories(), c.categories) << c.language;
        }
        EXPECT_EQ(p.page.GetCount(kCategories), 6);
        EXPECT_EQ(p.page.GetCurSel(kCategories), 0);
        EXPECT_EQ((QStringList{p.page.ItemText(kSend), p.page.ItemText(kReceive),
                               p.page.ItemText(kWrite)}),
                  c.buttons)
            << c.language;
        // Across the three cases, isEnglish holds for every code except 0.
        EXPECT_EQ(p.page.isEnglish(), c.language != 0);
    }
}

TEST(MaintenanceDialog, SetupAgainReplacesTheListAndShowsTheFirstCategory) {
    Page p;
    p.page.SetupCategories(Language::English);
    // Row 4 selects Presenter, and every pool control is then shown, so the second setup has to
    // undo both.
    p.page.ChooseRow(kCategories, 4);
    for (const auto& [first, last] : kPool) {
        for (int id = first; id <= last; ++id) {
            p.page.ShowItem(id, true);
        }
    }
    // Setting up again in another language must rebuild the six rows rather than add to them, and
    // must reset the selection to row 0.
    p.page.SetupCategories(Language::Japanese);
    EXPECT_EQ(p.page.GetCount(kCategories), 6);
    EXPECT_EQ(p.page.GetCurSel(kCategories), 0);
    EXPECT_EQ(p.page.GetLBText(kCategories, 5), "ページレイアウト設定       ");
    // Only the memory switches' labels, frames and buttons remain.
    int pool = 0;
    for (const auto& [first, last] : kPool) {
        for (int id = first; id <= last; ++id) {
            ASSERT_NE(p.page.item(id), nullptr) << id;
            // Memory switch layout: labels 4000 to 4007, 4050 to 4061 and 4400 to 4431 stay shown;
            // every other pool id must be hidden again.
            const bool memorySwitch = (id >= 4000 && id <= 4007) || (id >= 4050 && id <= 4061) ||
                                      (id >= 4400 && id <= 4431);
            EXPECT_EQ(p.page.IsItemVisible(id), memorySwitch) << id;
            ++pool;
        }
    }
    // Counting the walked ids makes a change to kPool's ranges show.
    EXPECT_EQ(pool, 165);
    EXPECT_EQ(p.page.ItemText(4000), "メモリＳＷ１");
    EXPECT_TRUE(p.page.IsItemVisible(kCategories));
    EXPECT_TRUE(p.page.IsItemVisible(kSend));
}

TEST(MaintenanceDialog, TransferButtonsSwitchTogether) {
    Page p;
    p.page.SetupCategories(Language::Japanese);
    p.page.EnableTransferButtons(false);
    for (const int id : {kSend, kReceive, kWrite}) {
        EXPECT_FALSE(p.page.IsItemEnabled(id)) << id;
    }
    // Disabling the transfer buttons must leave the category list usable.
    EXPECT_TRUE(p.page.IsItemEnabled(kCategories));
    p.page.EnableTransferButtons(true);
    for (const int id : {kSend, kReceive, kWrite}) {
        EXPECT_TRUE(p.page.IsItemEnabled(id)) << id;
    }
}

TEST(MaintenanceDialog, EnterAndEscapeLeaveThePageOpen) {
    Page p;
    p.mainWindow.show();
    p.page.show();
    // Escape and Return would close an ordinary dialog; here the page must stay shown and stay
    // owned by the main window.
    QTest::keyClick(&p.page, Qt::Key_Escape);
    QTest::keyClick(&p.page, Qt::Key_Return);
    EXPECT_TRUE(p.page.isVisible());
    EXPECT_EQ(p.page.owner(), &p.mainWindow);
}

TEST(MaintenanceDialog, LimitsGoThroughTheSettingsFile) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    // SML keys set a lower limit and BIG keys an upper one; 272 gets the crossed pair 50 and 40.
    WriteFile(path, "[MaintenanceDialog]\nPAGE___UP_SML=10\nPRZN_FEED_SML=-20\n"
                    "PRZN_TURN_SML=50\nPRZN_TURN_BIG=40\nPRZN_REVE_BIG=-3\n");
    Page p;
    p.page.LoadLimits(profile::ProfileFile(path));
    // 281 takes lower 10 from the file and keeps its built-in upper 65535; setting 1, absent from
    // the file, keeps 0 to 255.
    EXPECT_EQ(p.page.limits().Find(281), (CSettingLimits::Limits{10, 65535}));
    EXPECT_EQ(p.page.limits().Find(1), (CSettingLimits::Limits{0, 255}));

    // The page's records take the limits and start inside them, with nothing to send.
    struct Start {
        int setting, lower, upper, value;
    };
    for (const Start& s : {Start{281, 10, 65535, 10}, Start{271, -20, 65535, 0},
                           Start{272, 50, 40, 50}, Start{273, 0, -3, -3}, Start{6, 0, 6, 0}}) {
        const SettingValue* record = p.page.model().Find(s.setting);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->lowerLimit, s.lower) << s.setting;
        EXPECT_EQ(record->upperLimit, s.upper) << s.setting;
        EXPECT_EQ(record->value, s.value) << s.setting;
        // wire starts at -1 so the check proves GetSetting writes the value even when it returns
        // false.
        std::int32_t wire = -1;
        EXPECT_FALSE(p.page.GetSetting(s.setting, wire)) << s.setting;
        EXPECT_EQ(wire, s.value) << s.setting;
    }

    profile::ProfileFile file(path);
    p.page.SaveLimits(file);
    ASSERT_FALSE(file.Save());
    const std::string saved = ReadFile(path);
    // rfind at position 0 checks that the file begins with the section and the five loaded keys in
    // their order, then MECA_BKFD_SML=0.
    EXPECT_EQ(saved.rfind("[MaintenanceDialog]\nPAGE___UP_SML=10\nPRZN_FEED_SML=-20\n"
                          "PRZN_TURN_SML=50\nPRZN_TURN_BIG=40\nPRZN_REVE_BIG=-3\nMECA_BKFD_SML=0\n",
                          0),
              0u);
    // Keys the file lacked are saved too, with their built-in limits, here 0 and 65535.
    EXPECT_NE(saved.find("\nPAGE_RIGT_SML=0\nPAGE_RIGT_BIG=65535\n"), std::string::npos);
}

} // namespace
} // namespace zelmor

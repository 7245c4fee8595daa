// The category layouts: which controls each category shows, where, with which texts and rows, in
// both languages.
#include "tests/customize/PageFixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace zelmor::pagetest {
namespace {

// One page per language is walked through all six categories, so each category must also hide what
// the one before it showed.
TEST(MaintenancePage, EachCategoryShowsExactlyItsControls) {
    struct Case {
        Category category;
        std::vector<int> shown;
    };
    // Expected ids ascend range by range; Mechanical adds the single field 4109 and spin button
    // 4209 to its labels and seven lists, and Page Layout shows one list.
    const Case cases[] = {
        {kMemorySwitch, Join({Ids(4000, 8), Ids(4050, 12), Ids(4400, 32)})},
        {kInterface, Join({Ids(4000, 5), Ids(4300, 5)})},
        {kMechanical, Join({Ids(4000, 8), {4109, 4209}, Ids(4300, 7)})},
        {kCharacter, Join({Ids(4000, 4), Ids(4300, 4)})},
        {kPresenter, Join({Ids(4000, 8), Ids(4100, 6), Ids(4200, 6), Ids(4300, 2)})},
        {kPageLayout, Join({Ids(4000, 8), Ids(4100, 7), Ids(4200, 7), {4300}})},
    };
    for (const int language : {0, 1}) {
        Page p(language);
        for (const Case& c : cases) {
            p.Choose(c.category);
            EXPECT_EQ(p.VisiblePool(), c.shown) << c.category << " language " << language;
        }
    }
}

TEST(MaintenancePage, LabelsInBothLanguages) {
    struct Case {
        Category category;
        QStringList japanese;
        QStringList english;
    };
    // Texts are compared exactly as stored, trailing spaces and tabs included, so any change to
    // their padding shows.
    const Case cases[] = {
        {kInterface,
         {"ボーレート    ", "データ長      ", "ストップビット", "パリティビット", "ビジー制御    "},
         {"Baud Rate   ", "Data Length ", "Stop Bit    ", "Parity      ", "Flow Control"}},
        {kMechanical,
         {"分割数                    ", "用紙種別                  ", "印字速度                  ",
          "印字濃度                  ", "ＡＣＫ出力タイミング      ", "ＢＵＳＹ出力タイミング    ",
          "２色紙通電エネルギー      ", "用紙幅\t\t\t\t\t"},
         {"Head Divide        ", "Paper Select       ", "Print Speed        ",
          "Print Density      ", "Ack Timing         ", "Busy Timing        ",
          "Second Color Energy", "Paper Width Set  \t "}},
        {kCharacter,
         {"漢字有効             ", "ＪＩＳ / シフトＪＩＳ", "キャラクターセット   ",
          "国際文字             "},
         {"Kanji             ", "JIS / Shift JIS   ", "Code Page         ", "Int' Character Set"}},
        {kPresenter,
         {"プレゼンタ          ", "フィード量          ", "正転監視時間        ",
          "逆転監視時間        ", "回収監視時間        ", "センサ監視時間      ",
          "カッタ距離          ", "パーシャルカット指定"},
         {"Presenter", "Feed Volume Set", "Rotation Surveillance Time", "Reverse Surveillance Time",
          "Recovery Surveillance Time", "Sensor Surveillance Time", "Cutter Distance",
          "Partial Cut Set"}},
        {kPageLayout,
         {"用紙種別", "上端距離", "下端距離", "頭出距離", "カット距離", "用紙サイズ",
          "用紙左サイズ", "用紙右サイズ"},
         {"Paper Type", "Upper End Distance", "Lower End Distance", "Head Distance", "Cut Distance",
          "Paper Size", "Paper Left Size", "Paper Right Size"}},
    };
    for (const int language : {0, 1}) {
        Page p(language);
        for (const Case& c : cases) {
            p.Choose(c.category);
            // Only as many labels as the case lists are read, counting up from 4000.
            const QStringList& expected = language == 0 ? c.japanese : c.english;
            QStringList shown;
            for (int n = 0; n < expected.size(); ++n) {
                shown << p.Text(4000 + n);
            }
            EXPECT_EQ(shown, expected) << c.category << " language " << language;
        }
    }
}

TEST(MaintenancePage, EnglishSetUp) {
    Page p(1);
    EXPECT_EQ(p.page.GetCurSel(kCategories), 0);
    EXPECT_EQ(p.Rows(kCategories),
              (QStringList{"Memory Switch              ", "Interface Setting          ",
                           "Mechanical Setting         ", "Character Setting          ",
                           "Presenter Setting           ", "Page Layout Setting           "}));
    EXPECT_EQ((QStringList{p.Text(2001), p.Text(2002), p.Text(2003)}),
              (QStringList{"Send", "Receive", "Write"}));
    // Memory switch 4's caption sits at 4006, apart from 4000 to 4002, because 4003 to 4005 and
    // 4007 hold the switch values.
    EXPECT_EQ(
        (QStringList{p.Text(4000), p.Text(4001), p.Text(4002), p.Text(4006)}),
        (QStringList{"Memory Switch 1", "Memory Switch 2", "Memory Switch 3", "Memory Switch 4"}));
    EXPECT_EQ((QStringList{p.Text(4003), p.Text(4004), p.Text(4005), p.Text(4007)}),
              (QStringList{"0x??", "0x??", "0x??", "0x??"}))
        << "nothing received yet";
    EXPECT_EQ(p.page.item(4003)->toolTip(), "not received");
    p.ReceiveAll();
    EXPECT_EQ((QStringList{p.Text(4003), p.Text(4004), p.Text(4005), p.Text(4007)}),
              (QStringList{"0x00", "0x00", "0x00", "0x00"}));
}

TEST(MaintenancePage, PlacesControlsWhereTheLayoutsSay) {
    struct Case {
        int language;
        Category category;
        int id;
        QRect place;          // as the layout gives it
        bool widened = false; // a list whose longest row needs more than the layout's width
    };
    // Lists are given height 0 because their height comes from one row of their font; only their
    // x, y and width are taken from the layout.
    const Case cases[] = {
        {0, kMemorySwitch, 4000, {90, 188, 120, 14}},
        {0, kMemorySwitch, 4006, {90, 398, 120, 14}},
        {0, kMemorySwitch, 4007, {210, 398, 40, 14}},
        {0, kMemorySwitch, 4050, {270, 130, 50, 320}},
        {0, kMemorySwitch, 4057, {620, 130, 50, 320}},
        {0, kMemorySwitch, 4061, {70, 370, 650, 60}},
        {0, kMemorySwitch, 4400, {280, 180, 30, 30}},
        {0, kMemorySwitch, 4431, {630, 390, 30, 30}},
        {0, kInterface, 4004, {220, 350, 150, 14}},
        {0, kInterface, 4300, {370, 150, 120, 0}},
        {1, kMechanical, 4304, {370, 300, 120, 0}, true}, // "ACK after BUSY"
        {0, kMechanical, 4007, {160, 450, 200, 14}},
        {0, kMechanical, 4306, {370, 400, 120, 0}},
        {0, kMechanical, 4109, {370, 450, 120, 20}},
        {0, kMechanical, 4209, {490, 450, 10, 20}},
        {0, kCharacter, 4003, {160, 360, 170, 14}},
        {0, kCharacter, 4303, {370, 360, 150, 0}},
        {0, kPresenter, 4000, {160, 100, 170, 14}},
        {1, kPresenter, 4000, {130, 100, 220, 14}},
        {1, kPresenter, 4105, {400, 400, 200, 20}},
        {1, kPresenter, 4205, {600, 400, 10, 20}},
        {1, kPresenter, 4301, {400, 450, 200, 0}},
        {0, kPageLayout, 4007, {160, 450, 170, 14}},
        {1, kPageLayout, 4007, {130, 450, 220, 14}},
        {1, kPageLayout, 4300, {400, 100, 220, 0}},
        {0, kPageLayout, 4106, {400, 450, 220, 20}},
        {0, kPageLayout, 4206, {620, 450, 10, 20}},
    };
    for (const Case& c : cases) {
        Page p(c.language);
        p.Choose(c.category);
        QWidget* control = p.page.item(c.id);
        QRect expected = c.place;
        // For a list, the width may depart from the layout only in a widened case, and then the
        // list must be wider, never narrower.
        if (qobject_cast<QComboBox*>(control) != nullptr) {
            expected.setHeight(control->height()); // one row of the list's font
            if (c.widened) {
                EXPECT_GT(control->width(), c.place.width());
                expected.setWidth(control->width());
            }
        } else if (qobject_cast<QLabel*>(control) != nullptr) {
            // Never shorter than a line of the page's font.
            expected.setHeight(std::max(c.place.height(), control->fontMetrics().height()));
        }
        EXPECT_EQ(control->geometry(), expected) << c.id << " in category " << c.category;
    }
}

// What a look at the pictures checks, for every category in both languages: each shown
// control lies inside the category frame, no two overlap (frames aside), and no label or
// list is too small for its text.
TEST(MaintenancePage, NothingOverlapsOrIsCutOff) {
    // The page is reused across categories, so controls left over from an earlier category would
    // show up as overlaps or as strays.
    for (const int language : {0, 1}) {
        Page p(language);
        // The page's own rectangle is the area every shown control must fit inside.
        const QRect area = p.page.rect();
        for (const Category category :
             {kMemorySwitch, kInterface, kMechanical, kCharacter, kPresenter, kPageLayout}) {
            p.Choose(category);
            std::vector<QWidget*> solid;
            for (const int id : p.VisiblePool()) {
                QWidget* control = p.page.item(id);
                SCOPED_TRACE(testing::Message()
                             << id << " in category " << category << " language " << language);
                EXPECT_TRUE(area.contains(control->geometry()));
                if (auto* label = qobject_cast<QLabel*>(control)) {
                    // The text is trimmed because the labels' padding need not fit, only the
                    // visible characters.
                    const QString text = label->text().trimmed();
                    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text));
                    EXPECT_GE(label->height(), label->fontMetrics().height());
                } else if (auto* list = qobject_cast<QComboBox*>(control)) {
                    EXPECT_GE(TextFieldWidth(*list), LongestRowWidth(*list));
                }
                // Group boxes are left out of the overlap check because they enclose the controls
                // they frame.
                if (qobject_cast<QGroupBox*>(control) == nullptr) {
                    solid.push_back(control);
                }
            }
            // Each pair is checked once, since b starts after a.
            for (std::size_t a = 0; a < solid.size(); ++a) {
                for (std::size_t b = a + 1; b < solid.size(); ++b) {
                    EXPECT_FALSE(solid[a]->geometry().intersects(solid[b]->geometry()))
                        << solid[a]->objectName().toStdString() << " and "
                        << solid[b]->objectName().toStdString() << " in category " << category
                        << " language " << language;
                }
            }
        }
    }
}

TEST(MaintenancePage, PresenterListsShowTheirSettingsInEnglish) {
    Page p(1);
    // Setting 270 at 1 must select the second row and 277 at 0 the first; the rows keep their
    // padding, as in "ON ".
    p.page.SetSetting(270, 1);
    p.page.SetSetting(277, 0);
    p.Choose(kPresenter);
    EXPECT_EQ(p.page.GetCurSel(4300), 1);
    EXPECT_EQ(p.page.GetCurSel(4301), 0);
    EXPECT_EQ(p.Rows(4300), (QStringList{"OFF", "ON "}));
}

TEST(MaintenancePage, OptionListRowsInBothLanguages) {
    struct Case {
        Category category;
        int list;
        int language;
        int row;
        QString text;
        int count;
    };
    // count is the list's full row count, so a row added or lost shows as well as a changed text.
    const Case cases[] = {
        {kInterface, 4300, 0, 4, " 38400bps", 5},
        {kInterface, 4303, 0, 1, "偶数パリティ", 3},
        {kInterface, 4303, 1, 2, "Odd         ", 3},
        {kMechanical, 4304, 1, 0, "ACK in    BUSY", 3},
        {kMechanical, 4303, 0, 14, "140%", 15},
        {kCharacter, 4302, 0, 12, "ﾀｲｺｰﾄﾞ18    ", 13},
        {kCharacter, 4302, 1, 12, "Thai18      ", 13},
        {kCharacter, 4303, 1, 6, "Italy         ", 14},
        {kCharacter, 4303, 0, 12, "ラテンアメリカ", 14},
        {kPageLayout, 4300, 0, 1, "ブラックマークなしレシート  ", 5},
        {kPageLayout, 4300, 1, 4, "Black Mark  Label Paper  ", 5},
    };
    for (const Case& c : cases) {
        Page p(c.language);
        p.Choose(c.category);
        EXPECT_EQ(p.page.GetCount(c.list), c.count) << c.list;
        EXPECT_EQ(p.page.GetLBText(c.list, c.row), c.text) << c.list;
    }
}

TEST(MaintenancePage, CategoryChangeHidesTheOldControls) {
    Page p;
    p.Choose(kPageLayout);
    p.Choose(kInterface);
    // Page Layout's fields 4100 to 4106 and spin buttons 4200 to 4206 must hide on leaving it,
    // while Interface shows lists 4300 to 4304 and not 4305.
    for (int n = 0; n < 7; ++n) {
        EXPECT_FALSE(p.Visible(4100 + n)) << n;
        EXPECT_FALSE(p.Visible(4200 + n)) << n;
    }
    for (int n = 0; n < 5; ++n) {
        EXPECT_TRUE(p.Visible(4300 + n)) << n;
    }
    EXPECT_FALSE(p.Visible(4305));
}

TEST(MaintenancePage, WithoutACategoryThePoolStaysHidden) {
    Page p;
    p.Choose(kPresenter);
    // Clearing the selection of list 2000 and redrawing leaves no category; the whole pool must
    // hide.
    p.page.SetCurSel(kCategories, -1);
    p.page.ShowCategory();
    EXPECT_TRUE(p.VisiblePool().empty());
    p.page.itemAs<QLineEdit>(4100)->setFocus();
    // A key sent straight to the hidden field 4100, which Presenter binds to setting 271, must
    // store nothing.
    QTest::keyClick(p.page.item(4100), Qt::Key_5);
    EXPECT_EQ(p.Value(271), 0);
}

} // namespace
} // namespace zelmor::pagetest

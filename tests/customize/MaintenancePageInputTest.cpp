// The operator's input on the customization page reaching the settings model, and the page's
// requests reaching the main window.
#include "customize/SettingEncoding.h"
#include "tests/customize/PageFixture.h"

#include <QAbstractButton>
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

TEST(MaintenancePage, SwitchButtonsShowAndEditTheBits) {
    Page p;
    p.page.SetSetting(1, 0xA5);
    p.page.SetSetting(3, 300);
    p.Choose(kInterface);
    p.Choose(kMemorySwitch);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(p.page.IsItemChecked(4400 + k), k == 0 || k == 2 || k == 5 || k == 7) << k;
    }
    EXPECT_EQ(p.Text(4003), "0xa5");
    EXPECT_EQ(p.Text(4005), "0x12c");
    EXPECT_EQ(p.Text(4004), "0x??") << "a byte the printer has not reported";

    p.page.SetSetting(1, 0);
    p.page.ShowCategory(); // as after a Receive
    p.Click(4400);
    EXPECT_EQ(p.Value(1), 128);
    EXPECT_EQ(p.Text(4003), "0x80");
    // On and off differ by a mark, not only by a shade.
    EXPECT_FALSE(p.page.itemAs<QAbstractButton>(4400)->icon().isNull());
    EXPECT_TRUE(p.page.itemAs<QAbstractButton>(4401)->icon().isNull());
    p.Click(4407);
    EXPECT_EQ(p.Value(1), 129);
    EXPECT_EQ(p.Text(4003), "0x81");
    p.Click(4400);
    EXPECT_EQ(p.Value(1), 1);
    EXPECT_EQ(p.Text(4003), "0x01");
    EXPECT_TRUE(p.page.itemAs<QAbstractButton>(4400)->icon().isNull());
    EXPECT_TRUE(p.Changed(1));

    // Bits above the eighth stay as received.
    p.Click(4423);
    EXPECT_EQ(p.Value(3), 301);
    EXPECT_EQ(p.Text(4005), "0x12d");
    // Memory switch 4 shows its value in 4007, beside its caption in 4006; not received, its
    // edited bit leaves it unknown and unsendable.
    p.Click(4424);
    EXPECT_EQ(p.Value(4), 128);
    EXPECT_EQ(p.Text(4007), "0x??");
    EXPECT_TRUE(p.page.model().Find(4)->PartlyEdited());
    EXPECT_FALSE(p.Changed(4));
    EXPECT_EQ(p.Text(4006), "メモリＳＷ４");
}

TEST(MaintenancePage, OptionListsStoreCodesOnlyWhenTheUserChooses) {
    Page p;
    p.ReceiveAll();
    p.page.SetSetting(18, 12); // a printer value the speed list does not hold
    p.Choose(kMechanical);
    // Shown as what it is, in an entry of its own after the rows, and selected.
    EXPECT_EQ(p.page.GetCurSel(4302), 9);
    EXPECT_EQ(p.Rows(4302).back(), QStringLiteral("不明な値 12"));
    EXPECT_EQ(p.Value(18), 12);
    EXPECT_FALSE(p.Changed(18)) << "laying the list out must not store anything";
    for (const int setting : {16, 17, 19, 20, 21, 33, 15}) {
        EXPECT_FALSE(p.Changed(setting)) << setting;
    }
    EXPECT_EQ(p.Rows(4302).size(), 10);
    EXPECT_EQ(p.Rows(4300).size(), 4) << "a list whose value has a row gets no extra entry";

    // Lists ignore the limits: setting 16's built-in limits are 0 to 0.
    p.ChooseRow(4300, 1);
    EXPECT_EQ(p.Value(16), 2); // the second row's code
    EXPECT_TRUE(p.Changed(16));
    p.ChooseRow(4306, 4);
    EXPECT_EQ(p.Value(33), 5);
    std::int32_t wire = 0;
    EXPECT_TRUE(p.page.GetSetting(33, wire));
    EXPECT_EQ(wire, 5);

    // Back to what was received: unchanged again.
    p.ChooseRow(4300, 0);
    EXPECT_FALSE(p.Changed(16));
}

TEST(MaintenancePage, ListsFeedTheSettingsOfTheirCategory) {
    struct Case {
        Category category;
        int list;
        int row;
        int setting;
    };
    const Case cases[] = {
        {kInterface, 4300, 4, 6},   {kInterface, 4303, 2, 9},   {kInterface, 4304, 1, 10},
        {kMechanical, 4305, 3, 21}, {kCharacter, 4300, 1, 36},  {kCharacter, 4303, 13, 39},
        {kPresenter, 4300, 1, 270}, {kPresenter, 4301, 1, 277}, {kPageLayout, 4300, 4, 280},
    };
    for (const int language : {0, 1}) {
        for (const Case& c : cases) {
            Page p(language);
            p.Choose(c.category);
            p.ChooseRow(c.list, c.row);
            EXPECT_EQ(p.Value(c.setting), RowToWire(c.setting, ListRow{c.row})->value)
                << c.setting << " language " << language;
        }
    }
}

TEST(MaintenancePage, NumericFieldsStoreBoundedValues) {
    Page p(0, "PAGE___UP_BIG=255\n");
    p.Choose(kPageLayout);
    std::vector<int> stored;
    for (const Qt::Key key : {Qt::Key_3, Qt::Key_0, Qt::Key_0}) {
        p.Type(4100, {key});
        stored.push_back(p.Value(281));
    }
    EXPECT_EQ(stored, (std::vector<int>{3, 30, 255}));
    // What goes out is shown at once; Backspace works on it.
    EXPECT_EQ(p.Text(4100), "255");
    p.Type(4100, {Qt::Key_Backspace});
    EXPECT_EQ(p.Text(4100), "25");
    EXPECT_EQ(p.Value(281), 25);
    EXPECT_TRUE(p.Changed(281));
}

TEST(MaintenancePage, SpinButtonsStepTheirFieldByOne) {
    Page p;
    p.Choose(kPageLayout);
    p.Spin(4200, -1);
    EXPECT_EQ(p.Text(4100), "0");
    EXPECT_EQ(p.Value(281), 0);
    p.Spin(4200, +1);
    EXPECT_EQ(p.Text(4100), "1");
    EXPECT_EQ(p.Value(281), 1);
    p.Spin(4206, +1);
    p.Spin(4206, +1);
    EXPECT_EQ(p.Text(4106), "2");
    EXPECT_EQ(p.Value(287), 2);

    p.Choose(kMechanical);
    p.Spin(4209, +1);
    EXPECT_EQ(p.Value(15), 1);
    EXPECT_EQ(p.Value(281), 1);
}

TEST(MaintenancePage, ShowingACategoryPullsReceivedValuesIntoTheLimits) {
    Page p(0, "PAGE___UP_BIG=255\nPRZN_FEED_SML=-20\n");
    p.page.SetSetting(281, 300);
    p.page.SetSetting(271, -50);
    EXPECT_FALSE(p.Changed(281));
    p.Choose(kPageLayout);
    EXPECT_EQ(p.Value(281), 255);
    EXPECT_EQ(p.Text(4100), "255");
    EXPECT_TRUE(p.Changed(281));
    std::int32_t wire = 0;
    ASSERT_TRUE(p.page.GetSetting(281, wire));
    EXPECT_EQ(wire, 255);

    p.Choose(kPresenter);
    EXPECT_EQ(p.Value(271), -20);
    EXPECT_EQ(p.Text(4100), "-20");
}

TEST(MaintenancePage, ALimitFromTheFileHoldsInTheField) {
    Page p(0, "PAGE___UP_SML=10\n");
    EXPECT_EQ(p.Value(281), 10);
    EXPECT_FALSE(p.Changed(281));
    p.Choose(kPageLayout);
    p.Type(4100, {Qt::Key_Delete});
    EXPECT_EQ(p.Text(4100), "10");
    EXPECT_EQ(p.Value(281), 10);
}

TEST(MaintenancePage, ControlsOutsideTheCategoryStoreNothing) {
    Page p;
    p.Choose(kPageLayout);
    p.Choose(kMechanical);
    // Field 4100 and switch 4400 are hidden here; events that still reach them change nothing.
    p.Type(4100, {Qt::Key_7});
    p.page.ClickItem(4400);
    EXPECT_EQ(p.Value(281), 0);
    EXPECT_EQ(p.Value(15), 0);
    EXPECT_EQ(p.Value(1), 0);
    // A list the category does not bind.
    p.Choose(kCharacter);
    p.page.ChooseRow(4304, 0);
    p.page.ChooseRow(4310, 0);
    for (const int setting : {10, 20, 280}) {
        EXPECT_FALSE(p.Changed(setting)) << setting;
    }
}

TEST(MaintenancePage, ButtonsPostTheirRequestsToTheMainWindow) {
    Page p;
    p.page.EnableTransferButtons(true);
    p.Click(2001);
    p.Click(2002);
    p.Click(2003);
    using Message = Owner::Message;
    const std::vector<Message> expected = {{1064, 0, 0}, {1074, 0, 0}, {1069, 0, 0}};
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.owner.messages.size() >= 3; }, 5000));
    EXPECT_EQ(p.owner.messages, expected);
}

TEST(MaintenancePage, DuringATransferCategoriesAndValuesStayUsable) {
    Page p;
    p.page.EnableTransferButtons(false);
    p.Click(2001);
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.owner.messages.empty());
    p.Choose(kPresenter);
    p.Type(4101, {Qt::Key_4});
    EXPECT_EQ(p.Value(272), 4);
}

TEST(MaintenancePage, EnterAndEscapeInThePageLeaveItOpen) {
    Page p;
    p.Choose(kPageLayout);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(&p.page, key);
        QTest::keyClick(p.page.item(4100), key);
        QTest::keyClick(p.page.item(4300), key);
    }
    EXPECT_TRUE(p.page.isVisible());
    EXPECT_TRUE(p.owner.isVisible());
    EXPECT_EQ(p.Value(281), 0);
}

// A setting the printer has not reported shows as such: a list without a row and a field
// without a number, each with the text "not received" in the page's language; once received,
// the value shows.
TEST(MaintenancePage, SettingsNotReceivedShowAsSuch) {
    struct Case {
        int language;
        QString text;
    };
    for (const Case& c : {Case{0, QStringLiteral("未受信")}, Case{1, "not received"}}) {
        Page p(c.language);
        p.Choose(kPageLayout);
        auto* list = p.page.itemAs<QComboBox>(4300);
        auto* field = p.page.itemAs<QLineEdit>(4100);
        EXPECT_EQ(list->currentIndex(), -1) << c.language;
        EXPECT_EQ(list->placeholderText(), c.text);
        EXPECT_EQ(list->currentText(), QString());
        EXPECT_EQ(field->text(), QString()) << c.language;
        EXPECT_EQ(field->placeholderText(), c.text);
        for (const int setting : {280, 281, 282, 287}) {
            EXPECT_FALSE(p.Changed(setting)) << setting;
        }

        p.page.SetSetting(280, 48);
        p.page.SetSetting(281, 7);
        p.page.ShowCategory();
        EXPECT_EQ(list->currentIndex(), 1) << c.language;
        EXPECT_EQ(field->text(), "7");
        EXPECT_EQ(p.Text(4101), QString()) << "282 still not received";
    }
}

// A whole value chosen on the page may go out before a Receive; the page's own pulling of a value
// into its limits is no choice.
TEST(MaintenancePage, RowsAndTypedNumbersAreWholeValues) {
    Page p(0, "PAGE___UP_SML=10\n");
    p.Choose(kPageLayout);
    EXPECT_FALSE(p.page.model().Find(281)->chosen);
    p.ChooseRow(4300, 0);
    p.Type(4101, {Qt::Key_5});
    std::int32_t wire = -1;
    EXPECT_TRUE(p.page.GetSetting(280, wire));
    EXPECT_EQ(wire, 0) << "the first row, equal to the start value, still goes out";
    EXPECT_TRUE(p.page.GetSetting(282, wire));
    EXPECT_EQ(wire, 5);
    EXPECT_FALSE(p.Changed(281));

    // A received value outside the limits is pulled in by the layout: sent, but not a choice.
    p.page.SetSetting(283, 70000);
    p.Choose(kInterface);
    p.Choose(kPageLayout);
    EXPECT_TRUE(p.Changed(283));
    EXPECT_FALSE(p.page.model().Find(283)->chosen);
}

// A number beyond its limits: the field shows what goes out, its tooltip the limits, and the
// page tells the status line what was pulled into them.
TEST(MaintenancePage, ANumberBeyondItsLimitsIsToldAtOnce) {
    struct Case {
        int language;
        QString tooltip;
        QString notice;
    };
    const Case cases[] = {
        {0, QStringLiteral("範囲: 0～255"),
         QStringLiteral("2000 は範囲（0～255）の外です: 255 を送信します")},
        {1, "Limits: 0 to 255", "2000 is outside the limits 0 to 255: 255 will be sent"},
    };
    for (const Case& c : cases) {
        Page p(c.language, "PAGE___UP_BIG=255\n");
        QStringList notices;
        QObject::connect(&p.page, &CMaintenanceDialog::notice,
                         [&](const QString& text) { notices << text; });
        p.Choose(kPageLayout);
        EXPECT_EQ(p.page.item(4100)->toolTip(), c.tooltip);
        notices.clear();
        p.Type(4100, {Qt::Key_2, Qt::Key_0, Qt::Key_0});
        EXPECT_EQ(notices.last(), QString()) << "200 is within the limits";
        p.Type(4100, {Qt::Key_0});
        EXPECT_EQ(p.Text(4100), "255");
        EXPECT_EQ(notices.last(), c.notice);
        EXPECT_EQ(p.Value(281), 255);
        p.Type(4100, {Qt::Key_Backspace});
        EXPECT_EQ(notices.last(), QString());
        EXPECT_EQ(p.Value(281), 25);
    }
}

} // namespace
} // namespace zelmor::pagetest

// The customization page worked as the operator works it: real mouse clicks and key presses on
// its categories, switch buttons, option lists, numeric fields and spin buttons.
#include "customize/MaintenanceDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UserMessage.h"
#include "tests/support/TempDir.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

// PrintTo in Qt's namespace is found by argument-dependent lookup, so googletest prints a failing
// QString as quoted text instead of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace zelmor {
namespace {

using test::TempDir;
using test::WriteFile;

// Ids and positions restated so that a change to them shows.
constexpr int kCategories = 2000;
// The order matches the rows of list 2000, so a category's value is also the row Choose moves to.
enum Category { kMemorySwitch, kInterface, kMechanical, kCharacter, kPresenter, kPageLayout };

// The main window as the page sees it: it only collects the page's requests.
class Owner : public QWidget {
public:
    // One posted request in its three parts; the defaulted == lets a whole sequence be compared at
    // once with EXPECT_EQ.
    struct Message {
        unsigned number;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> messages;

protected:
    // Only UserMessageEvent is recorded and reported as handled; every other event goes on to
    // QWidget, so the window still shows, resizes and paints normally.
    bool event(QEvent* event) override {
        if (event->type() == ui::UserMessageEvent::EventType()) {
            const auto* m = static_cast<ui::UserMessageEvent*>(event);
            messages.push_back({m->message(), m->wParam(), m->lParam()});
            return true;
        }
        return QWidget::event(event);
    }
};

// Members are built in declaration order: the temporary directory, the settings path inside it,
// the owner, then the page parented to the owner. The constructor body then creates, sets up,
// loads the limits and shows.
struct Page {
    // `limits` is the text of section MaintenanceDialog of the settings file.
    explicit Page(int language = 0, const std::string& limits = {}) {
        // The owner is sized before Create, so the page is created inside a window of its final
        // size.
        owner.resize(820, 620);
        EXPECT_TRUE(page.Create(&owner));
        page.SetupCategories(language);
        // The file is written for every Page, even when limits is empty, so LoadLimits always
        // finds at least the section header.
        WriteFile(settings, "[MaintenanceDialog]\n" + limits);
        page.LoadLimits(settings);
        // Shown last, after the limits are loaded, so the first layout already uses them.
        owner.show();
    }

    // Moves through list 2000 with the keyboard, as an operator with the list focused would.
    void Choose(int category) { ChooseRow(kCategories, category); }
    // Home and then Down, row times, reaches the row from any starting point; row 0 takes Home
    // alone. When the list is already on that row, nothing changes, so a category is only laid out
    // again when the row actually moves.
    void ChooseRow(int listId, int row) {
        auto* list = page.itemAs<QComboBox>(listId);
        QTest::keyClick(list, Qt::Key_Home);
        for (int n = 0; n < row; ++n) {
            QTest::keyClick(list, Qt::Key_Down);
        }
    }
    // A real left click at the control's centre, so the control's own handling decides what
    // happens.
    void Click(int id) { QTest::mouseClick(page.item(id), Qt::LeftButton); }
    // Each key is pressed and released on the field before the next, so the page reacts after
    // every key.
    void Type(int fieldId, const std::vector<Qt::Key>& keys) {
        for (const Qt::Key key : keys) {
            QTest::keyClick(page.item(fieldId), key);
        }
    }
    // Clicks the upper (+1) or lower (-1) arrow of a spin button.
    void Spin(int spinId, int direction) {
        // A spin button's arrows are found among its child tool buttons; the last one pointing the
        // asked way is clicked.
        const auto arrows = page.item(spinId)->findChildren<QToolButton*>();
        QToolButton* arrow = nullptr;
        for (QToolButton* candidate : arrows) {
            if (candidate->arrowType() == (direction > 0 ? Qt::UpArrow : Qt::DownArrow)) {
                arrow = candidate;
            }
        }
        // Fails this test at once if the spin button has no such arrow.
        ASSERT_NE(arrow, nullptr);
        QTest::mouseClick(arrow, Qt::LeftButton);
    }

    // Dereferences Find's result, so the setting must exist in the model.
    [[nodiscard]] int Value(int setting) const { return page.model().Find(setting)->value; }
    // A setting counts as changed when GetSetting reports it has something to send; the value it
    // writes is thrown away.
    [[nodiscard]] bool Changed(int setting) const {
        std::int32_t wire = 0;
        return page.GetSetting(setting, wire);
    }
    [[nodiscard]] QString Text(int id) const { return page.ItemText(id); }
    [[nodiscard]] bool Visible(int id) const { return page.IsItemVisible(id); }
    [[nodiscard]] QRect Place(int id) const { return page.item(id)->geometry(); }
    [[nodiscard]] QStringList Rows(int listId) const {
        QStringList rows;
        for (int row = 0; row < page.GetCount(listId); ++row) {
            rows << page.GetLBText(listId, row);
        }
        return rows;
    }
    // Walks the same six pool ranges, ascending, so results compare directly with lists built from
    // Ids and Join.
    [[nodiscard]] std::vector<int> VisiblePool() const {
        std::vector<int> shown;
        for (const auto& [first, last] :
             {std::pair{4000, 4031}, std::pair{4050, 4061}, std::pair{4100, 4131},
              std::pair{4200, 4231}, std::pair{4300, 4324}, std::pair{4400, 4431}}) {
            for (int id = first; id <= last; ++id) {
                if (Visible(id)) {
                    shown.push_back(id);
                }
            }
        }
        return shown;
    }

    TempDir dir;
    // Built from dir, which is declared first so that it exists when this path is made.
    std::string settings = dir.file("ZelmorMaintenance.ini");
    Owner owner;
    CMaintenanceDialog page{&owner};
};

// Consecutive ids from first; Ids(4000, 3) gives 4000, 4001 and 4002.
std::vector<int> Ids(int first, int count) {
    std::vector<int> ids;
    for (int n = 0; n < count; ++n) {
        ids.push_back(first + n);
    }
    return ids;
}

// Concatenates the parts in order, keeping duplicates.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(MaintenancePage, EachCategoryShowsExactlyItsControls) {
    struct Case {
        Category category;
        std::vector<int> shown;
    };
    // Each row lists the shown ids in ascending order, as VisiblePool returns them.
    const Case cases[] = {
        {kMemorySwitch, Join({Ids(4000, 8), Ids(4050, 12), Ids(4400, 32)})},
        {kInterface, Join({Ids(4000, 5), Ids(4300, 5)})},
        {kMechanical, Join({Ids(4000, 8), {4109, 4209}, Ids(4300, 7)})},
        {kCharacter, Join({Ids(4000, 4), Ids(4300, 4)})},
        {kPresenter, Join({Ids(4000, 8), Ids(4100, 6), Ids(4200, 6), Ids(4300, 2)})},
        {kPageLayout, Join({Ids(4000, 8), Ids(4100, 7), Ids(4200, 7), {4300}})},
    };
    // A single page per language, reused for all categories, so leftovers from the previous
    // category also count.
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
    // Strings are compared exactly, padding and tabs included.
    const Case cases[] = {
        {kInterface,
         {"ボーレート    ", "データ長      ", "ストップビット", "パリティビット", "ビジー制御    "},
         {"Baud Rate   ", "Data Length ", "Stop Bit    ", "Parity      ", "Flow Control"}},
        {kMechanical,
         {"分割数                    ", "用紙種別                  ", "印字速度                  ",
          "印字濃度                  ", "ＡＣＫ出力タイミング      ", "ＢＵＳＹ出力タイミング    ",
          "２色紙通電エネルギー      ", "用紙幅\t\t\t\t\t"},
         {"Head Devine        ", "Paper Select       ", "Print Speed        ",
          "Print Density      ", "Ack Timing         ", "Busy Timing        ",
          "Second Color Energy", "Peper Width Set  \t "}},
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
            // Case 0 expects the Japanese texts and case 1 the English ones; labels are read from
            // 4000 upward, as many as expected.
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
    EXPECT_EQ(
        (QStringList{p.Text(4000), p.Text(4001), p.Text(4002), p.Text(4006)}),
        (QStringList{"Memory Switch 1", "Memory Switch 2", "Memory Switch 3", "Memory Switch 4"}));
    // The four switch values read 0x00 before anything is set.
    EXPECT_EQ((QStringList{p.Text(4003), p.Text(4004), p.Text(4005), p.Text(4007)}),
              (QStringList{"0x00", "0x00", "0x00", "0x00"}));
}

TEST(MaintenancePage, PlacesControlsWhereTheLayoutsSay) {
    struct Case {
        int language;
        Category category;
        int id;
        QRect place; // as the layout gives it
    };
    // Lists carry height 0 because their height comes from their font.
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
        {1, kMechanical, 4304, {370, 300, 120, 0}},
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
        // A list keeps the layout's width unless its size hint is wider; a 120 slot with a 150
        // hint gives 150.
        if (auto* list = qobject_cast<QComboBox*>(control)) {
            // One row high; wider only where the layout's width would cut a row off.
            expected.setHeight(control->height());
            expected.setWidth(std::max(c.place.width(), list->sizeHint().width()));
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
    for (const int language : {0, 1}) {
        Page p(language);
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
                    const QString text = label->text().trimmed();
                    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text));
                    EXPECT_GE(label->height(), label->fontMetrics().height());
                } else if (auto* list = qobject_cast<QComboBox*>(control)) {
                    // A list must be at least as wide as its size hint, so no row is cut off.
                    EXPECT_GE(list->width(), list->sizeHint().width());
                }
                // Group boxes enclose other controls, so they are left out of the overlap check.
                if (qobject_cast<QGroupBox*>(control) == nullptr) {
                    solid.push_back(control);
                }
            }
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

TEST(MaintenancePage, SwitchButtonsShowAndEditTheBits) {
    Page p;
    // 0xA5 is binary 10100101, so switches 4400, 4402, 4405 and 4407 are on; 300 goes to setting
    // 3.
    p.page.SetSetting(1, 0xA5);
    p.page.SetSetting(3, 300);
    // Another category is chosen first because Choose does nothing when list 2000 is already on
    // row 0; the switch layout is then drawn from the values just set.
    p.Choose(kInterface);
    p.Choose(kMemorySwitch);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(p.page.IsItemChecked(4400 + k), k == 0 || k == 2 || k == 5 || k == 7) << k;
    }
    EXPECT_EQ(p.Text(4003), "0xa5");
    // 300 is 0x12c; the text shows the full value, not only its low byte.
    EXPECT_EQ(p.Text(4005), "0x12c");

    p.page.SetSetting(1, 0);
    // Redraws the current category without moving the list.
    p.page.ShowCategory(); // as after a Receive
    // Switch 4400 is the top bit: 0 becomes 128 (0x80), 4407 adds bit 0 for 129, and 4400 again
    // clears bit 7, leaving 1.
    p.Click(4400);
    EXPECT_EQ(p.Value(1), 128);
    EXPECT_EQ(p.Text(4003), "0x80");
    p.Click(4407);
    EXPECT_EQ(p.Value(1), 129);
    EXPECT_EQ(p.Text(4003), "0x81");
    p.Click(4400);
    EXPECT_EQ(p.Value(1), 1);
    EXPECT_EQ(p.Text(4003), "0x01");
    EXPECT_TRUE(p.Changed(1));

    // Bits above the eighth stay as received.
    p.Click(4423);
    EXPECT_EQ(p.Value(3), 301);
    EXPECT_EQ(p.Text(4005), "0x12d");
    // Memory switch 4 shows its value in 4007, beside its caption in 4006.
    p.Click(4424);
    EXPECT_EQ(p.Value(4), 128);
    EXPECT_EQ(p.Text(4007), "0x80");
    EXPECT_EQ(p.Text(4006), "メモリＳＷ４");
}

TEST(MaintenancePage, OptionListsStorePositionsOnlyWhenTheUserChooses) {
    Page p;
    // 12 has no row in list 4302.
    p.page.SetSetting(18, 12); // a printer value the speed list does not hold
    p.Choose(kMechanical);
    // No row is selected for the unmatched value, so none can be stored by the layout.
    EXPECT_EQ(p.page.GetCurSel(4302), -1);
    EXPECT_EQ(p.Value(18), 12);
    EXPECT_FALSE(p.Changed(18)) << "laying the list out must not store anything";
    for (const int setting : {16, 17, 19, 20, 21, 33, 15}) {
        EXPECT_FALSE(p.Changed(setting)) << setting;
    }
    // Nine rows, none of them for 12.
    EXPECT_EQ(p.Rows(4302).size(), 9);

    // Lists ignore the limits: setting 16's built-in limits are 0 to 0.
    p.ChooseRow(4300, 1);
    // The model stores the row position 1 even though setting 16's limits are 0 to 0.
    EXPECT_EQ(p.Value(16), 1);
    EXPECT_TRUE(p.Changed(16));
    p.ChooseRow(4306, 4);
    // Row 4 of list 4306 stores position 4 for setting 33.
    EXPECT_EQ(p.Value(33), 4);
    std::int32_t wire = 0;
    EXPECT_TRUE(p.page.GetSetting(33, wire));
    EXPECT_EQ(wire, 5); // position + 1 on the wire

    // Back to what was received: unchanged again.
    p.ChooseRow(4300, 0);
    // Row 0 equals setting 16's start value 0, so nothing remains to send.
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
            // A list stores its row position as the setting's value, in both languages.
            EXPECT_EQ(p.Value(c.setting), c.row) << c.setting << " language " << language;
        }
    }
}

TEST(MaintenancePage, PresenterListsShowTheirSettingsInEnglish) {
    Page p(1);
    p.page.SetSetting(270, 1);
    p.page.SetSetting(277, 0);
    p.Choose(kPresenter);
    // 270 at 1 selects row 1 and 277 at 0 selects row 0.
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
        // The count checks the list's full length as well as the one row's text.
        EXPECT_EQ(p.page.GetCount(c.list), c.count) << c.list;
        EXPECT_EQ(p.page.GetLBText(c.list, c.row), c.text) << c.list;
    }
}

TEST(MaintenancePage, NumericFieldsStoreBoundedValues) {
    // The file sets 281's upper limit to 255.
    Page p(0, "PAGE___UP_BIG=255\n");
    p.Choose(kPageLayout);
    std::vector<int> stored;
    for (const Qt::Key key : {Qt::Key_3, Qt::Key_0, Qt::Key_0}) {
        p.Type(4100, {key});
        stored.push_back(p.Value(281));
    }
    // Typing 3, 0, 0 stores 3, then 30, then 255, because 300 exceeds the upper limit.
    EXPECT_EQ(stored, (std::vector<int>{3, 30, 255}));
    // The field keeps the typed 300 behind a star and selects all of it, while 255 is what is
    // stored.
    EXPECT_EQ(p.Text(4100), "*300");
    EXPECT_EQ(p.page.itemAs<QLineEdit>(4100)->selectedText(), "*300");
    p.Type(4100, {Qt::Key_Backspace});
    // Backspace leaves 30, back within the limits, so it shows without the star and is stored.
    EXPECT_EQ(p.Text(4100), "30");
    EXPECT_EQ(p.Value(281), 30);
    EXPECT_TRUE(p.Changed(281));
}

TEST(MaintenancePage, SpinButtonsStepTheirFieldByOne) {
    Page p;
    p.Choose(kPageLayout);
    p.Spin(4200, -1);
    // Down from 0 shows *-1 but keeps 0 stored, because -1 is below the lower limit.
    EXPECT_EQ(p.Text(4100), "*-1");
    EXPECT_EQ(p.Value(281), 0);
    p.Spin(4200, +1);
    // Up from the out-of-range -1 returns to 0.
    EXPECT_EQ(p.Text(4100), "0");
    EXPECT_EQ(p.Value(281), 0);
    p.Spin(4206, +1);
    p.Spin(4206, +1);
    // Two Up clicks on 4206 step field 4106 and setting 287 to 2.
    EXPECT_EQ(p.Text(4106), "2");
    EXPECT_EQ(p.Value(287), 2);

    p.Choose(kMechanical);
    p.Spin(4209, +1);
    // Spin button 4209 in Mechanical steps setting 15, and 281 stays at 0.
    EXPECT_EQ(p.Value(15), 1);
    EXPECT_EQ(p.Value(281), 0);
}

TEST(MaintenancePage, ShowingACategoryPullsReceivedValuesIntoTheLimits) {
    Page p(0, "PAGE___UP_BIG=255\nPRZN_FEED_SML=-20\n");
    // Values set as received sit outside the limits untouched, and count as unchanged, until a
    // category shows them.
    p.page.SetSetting(281, 300);
    p.page.SetSetting(271, -50);
    EXPECT_FALSE(p.Changed(281));
    p.Choose(kPageLayout);
    // Laying out Page Layout pulls 300 down to 255 and marks it to send.
    EXPECT_EQ(p.Value(281), 255);
    EXPECT_EQ(p.Text(4100), "255");
    EXPECT_TRUE(p.Changed(281));
    std::int32_t wire = 0;
    ASSERT_TRUE(p.page.GetSetting(281, wire));
    EXPECT_EQ(wire, 255);

    p.Choose(kPresenter);
    // Presenter reuses field 4100 for setting 271 and pulls -50 up to the file's lower limit -20.
    EXPECT_EQ(p.Value(271), -20);
    EXPECT_EQ(p.Text(4100), "-20");
}

TEST(MaintenancePage, ALimitFromTheFileHoldsInTheField) {
    Page p(0, "PAGE___UP_SML=10\n");
    // The file's lower limit 10 becomes the start value, yet it still counts as unchanged.
    EXPECT_EQ(p.Value(281), 10);
    EXPECT_FALSE(p.Changed(281));
    p.Choose(kPageLayout);
    p.Type(4100, {Qt::Key_Delete});
    // Delete empties the field to a starred 0, below the limit, and 10 stays stored.
    EXPECT_EQ(p.Text(4100), "*0");
    EXPECT_EQ(p.Value(281), 10);
}

TEST(MaintenancePage, ControlsOutsideTheCategoryStoreNothing) {
    Page p;
    p.Choose(kPageLayout);
    p.Choose(kMechanical);
    // Field 4100 and switch 4400 are hidden here; events that still reach them change nothing.
    p.Type(4100, {Qt::Key_7});
    // A direct click on the hidden switch must leave setting 1 untouched.
    p.page.ClickItem(4400);
    EXPECT_EQ(p.Value(281), 0);
    EXPECT_EQ(p.Value(15), 0);
    EXPECT_EQ(p.Value(1), 0);
    // A list the category does not bind.
    p.Choose(kCharacter);
    // Character binds neither 4304 nor 4310, so choosing rows in them must change none of 10, 20
    // and 280.
    p.page.ChooseRow(4304, 0);
    p.page.ChooseRow(4310, 0);
    for (const int setting : {10, 20, 280}) {
        EXPECT_FALSE(p.Changed(setting)) << setting;
    }
}

TEST(MaintenancePage, CategoryChangeHidesTheOldControls) {
    Page p;
    p.Choose(kPageLayout);
    p.Choose(kInterface);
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
    p.page.SetCurSel(kCategories, -1);
    p.page.ShowCategory();
    // With no row in list 2000, ShowCategory hides every pool id.
    EXPECT_TRUE(p.VisiblePool().empty());
    p.page.itemAs<QLineEdit>(4100)->setFocus();
    QTest::keyClick(p.page.item(4100), Qt::Key_5);
    // A key typed into the hidden field must not reach 271, which Presenter's field 4100 holds.
    EXPECT_EQ(p.Value(271), 0);
}

TEST(MaintenancePage, ButtonsPostTheirRequestsToTheMainWindow) {
    Page p;
    // The buttons are enabled first so that all three clicks take effect.
    p.page.EnableTransferButtons(true);
    p.Click(2001);
    p.Click(2002);
    p.Click(2003);
    using Message = Owner::Message;
    // Send, Receive and Write post 1064, 1074 and 1069, each with zero parameters, in click order.
    const std::vector<Message> expected = {{1064, 0, 0}, {1074, 0, 0}, {1069, 0, 0}};
    // The requests are posted rather than sent, so the test waits up to five seconds for all three
    // to arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.owner.messages.size() >= 3; }, 5000));
    EXPECT_EQ(p.owner.messages, expected);
}

TEST(MaintenancePage, DuringATransferCategoriesAndValuesStayUsable) {
    Page p;
    p.page.EnableTransferButtons(false);
    p.Click(2001);
    // processEvents gives any posted request time to arrive before the empty check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.owner.messages.empty());
    p.Choose(kPresenter);
    p.Type(4101, {Qt::Key_4});
    // While the buttons are off, typing 4 into Presenter's field 4101 still stores 4 in setting
    // 272.
    EXPECT_EQ(p.Value(272), 4);
}

TEST(MaintenancePage, EnterAndEscapeInThePageLeaveItOpen) {
    Page p;
    p.Choose(kPageLayout);
    // Return, Enter and Escape go to the page, a field and a list in turn.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(&p.page, key);
        QTest::keyClick(p.page.item(4100), key);
        QTest::keyClick(p.page.item(4300), key);
    }
    EXPECT_TRUE(p.page.isVisible());
    EXPECT_TRUE(p.owner.isVisible());
    // None of the keys may close the page, hide the owner or store anything in 281.
    EXPECT_EQ(p.Value(281), 0);
}

} // namespace
} // namespace zelmor

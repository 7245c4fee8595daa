/*
 * Tests CNumericEdit by attaching it to real QLineEdit widgets on a page and sending key clicks,
 * held keys with auto-repeat, and focus changes. Each test then checks the shown text,
 * GetBoundedValue, PulledFrom, the selection, the caret and the updated signal. Field builds the
 * page, two line edits and two CNumericEdit objects. Every test and every table case builds its
 * own Field, so no hold, selection or pulled value carries over between them. RecordingPage logs
 * which keys the fields pass up to the page.
 */
#include "pages/customize/NumericEdit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

// Lets gtest print a QString in failure messages as quoted text, found by argument-dependent
// lookup because it sits in Qt's namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace zelmor {
namespace {

// A page that records the keys its fields hand to it and then treats them as any widget does.
class RecordingPage : public QWidget {
public:
    // Holds only key presses, in the order they reach the page; releases are not logged.
    std::vector<int> keys;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            keys.push_back(static_cast<QKeyEvent*>(event)->key());
        }
        // Passing the event on keeps the widget's usual handling, which the Tab test relies on to
        // see focus move to the second field.
        return QWidget::event(event);
    }
};

// The modifiers default to none, so a case can write {Qt::Key_1} for a plain key.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
// Only this keypad minus negates; the cases expect the main keyboard's minus to do nothing.
constexpr Key kKeypadMinus{Qt::Key_Minus, Qt::KeypadModifier};

struct Field {
    // The page is declared first, so it is built before, and destroyed after, both CNumericEdit
    // members; it owns the line edits, which therefore outlive the edits attached to them.
    Field() {
        first = new QLineEdit(&page);
        second = new QLineEdit(&page);
        second->move(0, 40);
        edit.SubclassDlgItem(first);
        other.SubclassDlgItem(second);
    }

    // A key as the user presses and lets go of it.
    void Click(Key k) { QTest::keyClick(first, k.key, k.modifiers); }
    // Clicks the keys one at a time, in order, always on the first field.
    void Type(const std::vector<Key>& keys) {
        for (const Key& k : keys) {
            Click(k);
        }
    }
    // A key held down: the first press, then the platform's repeats, each a release and a
    // press both marked as auto-repeated; `Release` lets go.
    void Hold(Qt::Key key, int presses, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Character keys carry their character as event text, as a real keyboard does; keys
        // without one carry empty text.
        const QString text = KeyText(key);
        QTest::simulateEvent(first, true, key, modifiers, text, false);
        // The loop starts at 1 because the first press is already sent: three presses give one
        // plain press and then two release-and-press repeat pairs.
        for (int n = 1; n < presses; ++n) {
            QTest::simulateEvent(first, false, key, modifiers, text, true);
            QTest::simulateEvent(first, true, key, modifiers, text, true);
        }
    }
    // The only release not marked as auto-repeat; it ends the hold, so the next press starts its
    // count again.
    void Release(Qt::Key key) { QTest::simulateEvent(first, false, key, {}, KeyText(key), false); }
    static QString KeyText(Qt::Key key) {
        // A result of 0 means the key has no ASCII character.
        const char ascii = QTest::keyToAscii(key);
        return ascii != 0 ? QString(QChar::fromLatin1(ascii)) : QString();
    }

    [[nodiscard]] QString Text() const { return first->text(); }
    // Needs some selection that covers the whole text, so an empty field never counts as all
    // selected.
    [[nodiscard]] bool AllSelected() const {
        return first->hasSelectedText() && first->selectedText() == first->text();
    }

    RecordingPage page;
    QLineEdit* first;
    QLineEdit* second;
    CNumericEdit edit;
    CNumericEdit other;
};

// Each case sets a value and limits on a fresh field, types its keys, and checks the text, the
// bounded value, the selection and, when nothing is kept, that the caret sits after the number.
TEST(NumericEdit, KeysChangeTheNumberArithmetically) {
    struct Case {
        const char* name;
        int value, lower, upper;
        std::vector<Key> keys;
        QString text;
        int bounded;
        // A number still being typed up to the lower limit is kept, shown as the limit and
        // selected; every other number shown is the one the field holds.
        bool kept = false;
    };
    // Traces: 1, 2, 3 makes 123, which is above 100 and shows as "100". A value of 5 in 3..100
    // with Backspace makes 0, which is below 3, so "3" is shown, selected and kept. Negating
    // -65535 gives 65535, still in range. Keypad minus on 7 gives -7, then 5 gives -75, which
    // shows as -20 and is not kept.
    const Case cases[] = {
        {"digits append", 0, 0, 100, {{Qt::Key_1}, {Qt::Key_2}}, "12", 12},
        {"past the upper limit", 0, 0, 100, {{Qt::Key_1}, {Qt::Key_2}, {Qt::Key_3}}, "100", 100},
        {"backspace drops the last digit",
         0,
         0,
         1000,
         {{Qt::Key_1}, {Qt::Key_2}, {Qt::Key_3}, {Qt::Key_Backspace}},
         "12",
         12},
        {"keypad minus negates", 7, -100, 100, {kKeypadMinus}, "-7", -7},
        {"a digit extends a negative number",
         7,
         -100,
         100,
         {kKeypadMinus, {Qt::Key_5}},
         "-75",
         -75},
        {"backspace truncates toward zero",
         7,
         -100,
         100,
         {kKeypadMinus, {Qt::Key_5}, {Qt::Key_Backspace}, {Qt::Key_Backspace}},
         "0",
         0},
        {"negating 0 leaves 0", 0, -100, 100, {kKeypadMinus, {Qt::Key_4}}, "4", 4},
        {"the main keyboard's minus does nothing", 7, -100, 100, {{Qt::Key_Minus}}, "7", 7},
        {"keypad digits",
         0,
         0,
         100,
         {{Qt::Key_4, Qt::KeypadModifier}, {Qt::Key_2, Qt::KeypadModifier}},
         "42",
         42},
        {"delete clears", 93, 0, 100, {{Qt::Key_Delete}}, "0", 0},
        {"caret keys, letters and the edit's shortcuts do nothing",
         93,
         0,
         100,
         {{Qt::Key_Left},
          {Qt::Key_Home},
          {Qt::Key_A},
          {Qt::Key_Space},
          {Qt::Key_V, Qt::ControlModifier},
          {Qt::Key_X, Qt::ControlModifier}},
         "93",
         93},
        {"a digit past 65535 is capped", 65535, -65535, 65535, {{Qt::Key_9}}, "65535", 65535},
        {"negating -65535", -65535, -65535, 65535, {kKeypadMinus}, "65535", 65535},
        {"below the lower limit", 5, 3, 100, {{Qt::Key_Backspace}}, "3", 3, true},
        {"a negative number past the lower limit",
         5,
         -20,
         100,
         {kKeypadMinus, {Qt::Key_5}},
         "-20",
         -20},
        {"Ctrl+A, then typing replaces the number",
         93,
         0,
         100,
         {{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_4}, {Qt::Key_5}},
         "45",
         45},
        {"Ctrl+A, then Backspace clears",
         93,
         0,
         100,
         {{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Backspace}},
         "0",
         0},
        {"an arrow after Ctrl+A steps, and typing appends again",
         93,
         0,
         1000,
         {{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Up}, {Qt::Key_4}},
         "944",
         944},
    };
    for (const Case& c : cases) {
        Field f;
        f.edit.SetValueAndLimits(c.value, c.lower, c.upper);
        f.Type(c.keys);
        EXPECT_EQ(f.Text(), c.text) << c.name;
        EXPECT_EQ(f.edit.GetBoundedValue(), c.bounded) << c.name;
        EXPECT_EQ(f.AllSelected(), c.kept) << c.name;
        if (!c.kept) {
            EXPECT_EQ(f.first->cursorPosition(), c.text.size()) << c.name; // after the number
        }
    }
}

// The field shows what goes out at once; what was typed is told by PulledFrom.
TEST(NumericEdit, PastTheUpperLimitTheLimitIsShownAndBackspaceWorksOnIt) {
    // 123 is shown as 100 while PulledFrom reports 123. Backspace then works on the shown 100, not
    // on 123, giving 10 and clearing PulledFrom.
    Field f;
    f.edit.SetValueAndLimits(0, 0, 100);
    f.Type({{Qt::Key_1}, {Qt::Key_2}, {Qt::Key_3}});
    EXPECT_EQ(f.Text(), "100");
    EXPECT_EQ(f.edit.PulledFrom(), 123);
    EXPECT_EQ(f.edit.GetBoundedValue(), 100);
    f.Click({Qt::Key_Backspace});
    EXPECT_EQ(f.Text(), "10");
    EXPECT_EQ(f.edit.PulledFrom(), std::nullopt);
    EXPECT_FALSE(f.first->hasSelectedText());
    EXPECT_EQ(f.first->cursorPosition(), 2); // after the 0
}

// After Ctrl+A, 2 and then 25 are both below 200, so "200" stays shown and selected while
// PulledFrom follows the digits. The third digit reaches 250, which is in range, so it shows and
// the pull clears.
TEST(NumericEdit, BelowTheLowerLimitTheLimitIsShownWhileTheDigitsGoOn) {
    Field f;
    f.edit.SetValueAndLimits(500, 200, 1000);
    f.Click({Qt::Key_A, Qt::ControlModifier});
    f.Click({Qt::Key_2});
    EXPECT_EQ(f.Text(), "200");
    EXPECT_EQ(f.edit.PulledFrom(), 2);
    EXPECT_TRUE(f.AllSelected());
    f.Click({Qt::Key_5});
    EXPECT_EQ(f.Text(), "200");
    EXPECT_EQ(f.edit.PulledFrom(), 25);
    f.Click({Qt::Key_0});
    EXPECT_EQ(f.Text(), "250");
    EXPECT_EQ(f.edit.PulledFrom(), std::nullopt);
    EXPECT_EQ(f.edit.GetBoundedValue(), 250);
}

// A field whose value is not known shows none; the first key gives the whole value.
TEST(NumericEdit, AnUnknownValueShowsNothingUntilTheUserGivesOne) {
    // Each text is what the field shows after the case's key followed by 1.
    struct Case {
        const char* name;
        Key key;
        QString text;
    };
    const Case cases[] = {
        {"a digit starts from nothing", {Qt::Key_7}, "71"},
        {"Delete gives 0", {Qt::Key_Delete}, "10"},
        {"Up steps from the start value", {Qt::Key_Up}, "41"},
    };
    for (const Case& c : cases) {
        Field f;
        QSignalSpy updates(&f.edit, &CNumericEdit::updated);
        // Start value 40 with limits 10..100. Nothing is shown and no update is sent until a key
        // of the field's own gives a value.
        f.edit.SetUnknown(40, 10, 100);
        EXPECT_TRUE(f.Text().isEmpty()) << c.name;
        EXPECT_TRUE(f.edit.IsUnknown()) << c.name;
        EXPECT_EQ(updates.count(), 0) << c.name << ": nothing to store yet";
        f.Click({Qt::Key_A}); // no key of the field's: still unknown
        EXPECT_TRUE(f.edit.IsUnknown()) << c.name;
        f.Click(c.key);
        // A 7 typed from nothing is below 10, so the limit shows first; the next 1 makes 71.
        if (c.key.key == Qt::Key_7) {
            EXPECT_EQ(f.Text(), "10") << c.name << ": 7 is below the lower limit";
            f.Click({Qt::Key_1});
            EXPECT_EQ(f.Text(), "71") << c.name;
        } else {
            EXPECT_EQ(f.Text(), c.text) << c.name;
        }
        EXPECT_FALSE(f.edit.IsUnknown()) << c.name;
        // Checks at least one update rather than an exact count, since the cases differ in how
        // many redisplays their keys cause.
        EXPECT_GE(updates.count(), 1) << c.name;
    }
}

// Each case checks the text and bounded value straight after SetValueAndLimits, with no key
// pressed.
TEST(NumericEdit, SetValueAndLimitsPullsTheValueIn) {
    struct Case {
        int value, lower, upper;
        QString text;
        int bounded;
    };
    const Case cases[] = {
        {300, 0, 255, "255", 255},
        {-5, 0, 255, "0", 0},
        {7, 10, 20, "10", 10},
        // Crossed limits: the lower one wins the pull, every value is marked, and the field
        // hands on the lower limit below it and the upper limit otherwise.
        {45, 50, 40, "40", 40},
        // Limits beyond what the field can show act as -65535 and 65535.
        {0, 70000, 80000, "65535", 65535},
        {0, -90000, -70000, "-65535", -65535},
    };
    for (const Case& c : cases) {
        Field f;
        f.edit.SetValueAndLimits(c.value, c.lower, c.upper);
        EXPECT_EQ(f.Text(), c.text) << c.value << " in " << c.lower << ".." << c.upper;
        EXPECT_EQ(f.edit.GetBoundedValue(), c.bounded)
            << c.value << " in " << c.lower << ".." << c.upper;
    }
}

// With limits 50 and 40 crossed, Delete gives 0, which is below 50, so 50 is shown and the digits
// go on. 6 is still below 50, but 60 is not, so the upper limit 40 is handed on.
TEST(NumericEdit, CrossedLimitsHandOnTheLowerLimitOnlyBelowIt) {
    Field f;
    f.edit.SetValueAndLimits(45, 50, 40);
    f.Click({Qt::Key_Delete});
    EXPECT_EQ(f.Text(), "50");
    EXPECT_EQ(f.edit.GetBoundedValue(), 50);
    f.Type({{Qt::Key_6}, {Qt::Key_0}});
    EXPECT_EQ(f.Text(), "40");
    EXPECT_EQ(f.edit.GetBoundedValue(), 40);
}

// The limit 100000 acts as 65535, so six nines, 999999 in all, end at 65535.
TEST(NumericEdit, AnUpperLimitBeyondTheBoundStillCapsTheField) {
    Field f;
    f.edit.SetValueAndLimits(0, 0, 100000);
    f.Type({{Qt::Key_9}, {Qt::Key_9}, {Qt::Key_9}, {Qt::Key_9}, {Qt::Key_9}, {Qt::Key_9}});
    EXPECT_EQ(f.edit.GetBoundedValue(), 65535);
    EXPECT_TRUE(f.Text().endsWith("65535"));
}

// Up from 65535 reaches 65536, which is pulled back to 65535; after the next Redisplay, PulledFrom
// is empty again.
TEST(NumericEdit, UpPastTheBoundIsToldOnceThenNotAgain) {
    Field f;
    f.edit.SetValueAndLimits(65535, 0, 65535);
    f.Click({Qt::Key_Up});
    EXPECT_EQ(f.Text(), "65535");
    EXPECT_EQ(f.edit.PulledFrom(), 65536);
    EXPECT_EQ(f.edit.GetBoundedValue(), 65535);
    EXPECT_EQ(f.first->cursorPosition(), 5); // after the last digit, not selected
    f.edit.Redisplay();
    EXPECT_EQ(f.Text(), "65535");
    EXPECT_EQ(f.edit.PulledFrom(), std::nullopt);
}

// Steps of a held arrow key by the number of presses so far, restated here on purpose.
int Step(int presses) {
    return presses <= 30    ? 1
           : presses <= 100 ? 10
           : presses <= 200 ? 50
           : presses <= 400 ? 100
                            : 500;
}

// Each press count gets a fresh field, so every hold starts at 0 and the total is the sum of Step
// over its presses, capped at 65535.
TEST(NumericEdit, HeldArrowsAccelerateUntilReleased) {
    Field f;
    f.edit.SetValueAndLimits(0, -65535, 65535);
    int expected = 0;
    for (const int presses : {1, 30, 31, 100, 101, 200, 201, 400, 401, 450}) {
        SCOPED_TRACE(presses);
        Field g;
        g.edit.SetValueAndLimits(0, -65535, 65535);
        g.Hold(Qt::Key_Up, presses);
        expected = 0;
        for (int n = 1; n <= presses; ++n) {
            expected += Step(n);
        }
        expected = std::min(expected, 65535);
        EXPECT_EQ(g.Text().toInt(), expected);
    }
    // Released, the next press starts with a step of one again; Down steps the other way.
    f.Hold(Qt::Key_Up, 40);
    f.Release(Qt::Key_Up);
    const int afterHold = f.Text().toInt();
    EXPECT_EQ(afterHold, 30 + 10 * 10);
    f.Click({Qt::Key_Up});
    EXPECT_EQ(f.Text().toInt(), afterHold + 1);
    // The Up click in between was a new press, so the Down hold's count restarts: 30 steps of 1,
    // then 2 steps of 10.
    f.Hold(Qt::Key_Down, 32);
    EXPECT_EQ(f.Text().toInt(), afterHold + 1 - 30 - 2 * 10);
}

// Digits and Backspace act on each repeat: three presses of 5 give 555, and two presses of
// Backspace remove two digits.
TEST(NumericEdit, HeldCharacterKeysActOnEveryRepeatDeleteOnce) {
    Field f;
    f.edit.SetValueAndLimits(0, 0, 65535);
    f.Hold(Qt::Key_5, 3);
    f.Release(Qt::Key_5);
    EXPECT_EQ(f.Text(), "555");
    f.Hold(Qt::Key_Backspace, 2);
    f.Release(Qt::Key_Backspace);
    EXPECT_EQ(f.Text(), "5");
    // Delete types no character: while it is held, its repeats and other keys count as one
    // long press, so a digit pressed before Delete is let go does nothing.
    f.Hold(Qt::Key_Delete, 3);
    f.Click({Qt::Key_7});
    EXPECT_EQ(f.Text(), "0");
    f.Release(Qt::Key_Delete);
    f.Click({Qt::Key_7});
    EXPECT_EQ(f.Text(), "7");
}

TEST(NumericEdit, TabAndEscapeGoToThePageAndLeaveTheFieldAlone) {
    Field f;
    f.edit.SetValueAndLimits(0, 0, 65535);
    f.other.SetValueAndLimits(5, 0, 65535);
    f.page.show();
    f.page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.page));
    f.first->setFocus();
    ASSERT_TRUE(f.first->hasFocus());

    // The Up hold is still going when Escape and Tab arrive.
    f.Hold(Qt::Key_Up, 29); // key count 29: the 31st press would step by 10
    QTest::simulateEvent(f.first, true, Qt::Key_Escape, {}, "\x1b", false);
    QTest::simulateEvent(f.first, true, Qt::Key_Tab, {}, "\t", false);
    // Both keys reach the page, in the order sent, rather than being handled by the field.
    EXPECT_EQ(f.page.keys, (std::vector<int>{Qt::Key_Escape, Qt::Key_Tab}));
    EXPECT_EQ(f.Text(), "29");
    EXPECT_TRUE(f.second->hasFocus()) << "Tab moves on as in any dialog";
    // One more repeat pair continues the Up hold as its 30th press, which still steps by 1.
    QTest::simulateEvent(f.first, false, Qt::Key_Up, {}, {}, true);
    QTest::simulateEvent(f.first, true, Qt::Key_Up, {}, {}, true);
    EXPECT_EQ(f.Text(), "30") << "Tab and Escape must not count as presses";
}

// The first field is left with 12 typed; the second is left kept at its lower limit 20 after
// Delete and 5.
TEST(NumericEdit, FocusPlacesTheCaretOrSelectsTheMarkedText) {
    Field f;
    f.page.show();
    f.page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.page));
    f.edit.SetValueAndLimits(0, 0, 1000);
    f.Type({{Qt::Key_1}, {Qt::Key_2}});
    f.other.SetValueAndLimits(0, 20, 100);
    QTest::keyClick(f.second, Qt::Key_Delete);
    QTest::keyClick(f.second, Qt::Key_5); // still typed up to the lower limit
    ASSERT_EQ(f.second->text(), "20");

    // The caret is moved away from the end in the second field before focus leaves it, yet
    // regaining focus still selects the whole marked text.
    f.second->setFocus(Qt::MouseFocusReason);
    f.second->setCursorPosition(1);
    f.first->setFocus(Qt::TabFocusReason); // a tab would select all of an ordinary edit
    EXPECT_FALSE(f.first->hasSelectedText());
    EXPECT_EQ(f.first->cursorPosition(), 2);
    f.first->setCursorPosition(0);
    f.second->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(f.second->hasSelectedText());
    EXPECT_EQ(f.second->selectedText(), "20");
}

// Text set straight on the line edit is ignored; the next Up steps from the held 20 and shows the
// result.
TEST(NumericEdit, TextFromElsewhereNeverBecomesTheValue) {
    Field f;
    f.edit.SetValueAndLimits(20, 0, 100);
    f.first->setText("999");
    EXPECT_EQ(f.edit.GetBoundedValue(), 20);
    f.Click({Qt::Key_Up});
    EXPECT_EQ(f.Text(), "21");
}

// The count is four: both identical SetValueAndLimits calls, the StepBy and the digit 3 each send
// an update.
TEST(NumericEdit, EveryRedisplayAnnouncesItselfEvenWithTheSameText) {
    Field f;
    QSignalSpy updates(&f.edit, &CNumericEdit::updated);
    f.edit.SetValueAndLimits(5, 0, 10);
    f.edit.SetValueAndLimits(5, 0, 10);
    f.edit.StepBy(-1);
    f.Click({Qt::Key_A}); // ignored: no redisplay
    f.Click({Qt::Key_3});
    EXPECT_EQ(updates.count(), 4);
}

// A step past either limit shows the limit and reports the reached value through PulledFrom, e.g.
// 1 + 100000 = 100001 shows 10.
TEST(NumericEdit, StepsPastALimitStopAtIt) {
    Field f;
    f.edit.SetValueAndLimits(0, 0, 10);
    f.edit.StepBy(-1);
    EXPECT_EQ(f.Text(), "0");
    EXPECT_EQ(f.edit.PulledFrom(), -1);
    f.edit.StepBy(1);
    EXPECT_EQ(f.Text(), "1");
    f.edit.StepBy(100000);
    EXPECT_EQ(f.Text(), "10");
    EXPECT_EQ(f.edit.PulledFrom(), 100001);
    f.edit.StepBy(-1);
    EXPECT_EQ(f.Text(), "9") << "the step starts from the limit shown";
}

} // namespace
} // namespace zelmor

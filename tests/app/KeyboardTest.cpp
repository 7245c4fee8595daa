// The window as a keyboard user meets it: Tab walks each page and dialog in reading order, a
// numeric field is one stop, and after an operation's message the focus is back where it began.
#include "app/MaintenanceApp.h"
#include "pages/customize/MaintenanceDialog.h"
#include "pages/firmware/UploadDialog.h"
#include "platform/ui/Controls.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/support/ClickThrough.h"
#include "tests/support/SimProcess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace zelmor {
namespace {

using test::MainWindowFixture;

// Restated so that a change to them shows.
constexpr int kCategories = 2000, kReceive = 2002, kCategoryCount = 6;

void RunProgram(MainWindowFixture& f) {
    CMaintenanceApp app(f.dir.path().string(), f.makeDriver, nullptr, f.responders);
    EXPECT_FALSE(app.InitInstance());
}

std::string Name(const QWidget* widget) {
    std::string name = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) {
        name += " " + widget->objectName().toStdString();
    }
    return name;
}

// What Tab must reach in `window`: every shown, enabled control that takes focus from Tab on its
// own (of a group of radio buttons, only the checked one).
std::set<QWidget*> Reachable(QWidget* window) {
    std::set<QWidget*> stops;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled() || widget->window() != window ||
            (widget->focusPolicy() & Qt::TabFocus) == 0 ||
            qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr) {
            continue;
        }
        if (auto* radio = qobject_cast<QRadioButton*>(widget);
            radio != nullptr && radio->autoExclusive() && !radio->isChecked()) {
            continue;
        }
        stops.insert(widget);
    }
    return stops;
}

// Presses Tab from `first` until the focus comes back to it; the controls in the order visited.
std::vector<QWidget*> TabWalk(QWidget* first, std::size_t limit) {
    first->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> visited{first};
    for (std::size_t n = 0; n < limit; ++n) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == first || now == nullptr) {
            break;
        }
        visited.push_back(now);
    }
    return visited;
}

// Reading order: each stop lies on a row below the last one, or on its row further right.
// Two controls share a row when they overlap vertically by half the smaller height.
std::string OutOfReadingOrder(const std::vector<QWidget*>& visited, QWidget* window) {
    std::ostringstream faults;
    for (std::size_t n = 1; n < visited.size(); ++n) {
        const QRect a(visited[n - 1]->mapTo(window, QPoint()), visited[n - 1]->size());
        const QRect b(visited[n]->mapTo(window, QPoint()), visited[n]->size());
        const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
        const bool sameRow = overlap * 2 >= std::min(a.height(), b.height());
        const bool forward = sameRow ? b.left() > a.left() : b.top() > a.top();
        if (!forward) {
            faults << Name(visited[n - 1]) << " -> " << Name(visited[n]) << "; ";
        }
    }
    return faults.str();
}

void ExpectReadingOrder(QWidget* window, QWidget* first, const std::string& where) {
    const std::set<QWidget*> reachable = Reachable(window);
    const std::vector<QWidget*> visited = TabWalk(first, reachable.size() + 5);
    EXPECT_EQ(std::set<QWidget*>(visited.begin(), visited.end()), reachable) << where;
    EXPECT_EQ(visited.size(), reachable.size()) << where << ": a control visited twice";
    EXPECT_EQ(OutOfReadingOrder(visited, window), "") << where;
    for (QWidget* stop : visited) {
        EXPECT_EQ(qobject_cast<QToolButton*>(stop), nullptr)
            << where << ": a spin button takes a tab stop";
    }
}

TEST(Keyboard, TabWalksEveryPageAndDialogInReadingOrder) {
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {});
    ASSERT_FALSE(printer.DevicePath().empty());
    MainWindowFixture f;
    f.ChooseCom1(printer.DevicePath());
    f.connectActions.push_back([](CConnectDialog& dialog) {
        ASSERT_NE(test::PointerWindow(&dialog), nullptr);
        // The walk starts at the top left control.
        QWidget* first = nullptr;
        for (QWidget* stop : Reachable(&dialog)) {
            const QPoint at = stop->mapTo(&dialog, QPoint());
            if (first == nullptr || at.y() < first->mapTo(&dialog, QPoint()).y() ||
                (at.y() == first->mapTo(&dialog, QPoint()).y() &&
                 at.x() < first->mapTo(&dialog, QPoint()).x())) {
                first = stop;
            }
        }
        ASSERT_NE(first, nullptr);
        ExpectReadingOrder(&dialog, first, "connection dialog");
        MainWindowFixture::Press(ui::IDOK)(dialog);
    });
    bool ran = false;
    f.onMain = [&](CMainDialog& main) {
        ran = true;
        ASSERT_NE(main.Link(), nullptr);
        ASSERT_NE(test::PointerWindow(&main), nullptr);
        QWidget* setup = main.item(1001);
        ExpectReadingOrder(&main, setup, "firmware page");

        MainWindowFixture::ShowTab(main, CMainDialog::kTabCustomize);
        auto* categories = main.MaintenancePage()->itemAs<QComboBox>(kCategories);
        for (int category = 0; category < kCategoryCount; ++category) {
            test::ChooseWithPointer(categories, category);
            const std::string where = "category " + std::to_string(category);
            ExpectReadingOrder(&main, setup, where);
            // On the page, the category list comes first.
            const std::vector<QWidget*> visited = TabWalk(setup, 200);
            ASSERT_GE(visited.size(), 3U) << where;
            EXPECT_EQ(visited[2], categories) << where << ": after the button and the tabs";
        }
        QTest::keyClick(&main, Qt::Key_Escape);
    };
    RunProgram(f);
    EXPECT_TRUE(ran);
}

TEST(Keyboard, AfterAnOperationsMessageTheFocusIsBackOnItsButton) {
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {});
    ASSERT_FALSE(printer.DevicePath().empty());
    MainWindowFixture f;
    f.ChooseCom1(printer.DevicePath());
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    bool ran = false;
    f.onMain = [&](CMainDialog& main) {
        ran = true;
        ASSERT_NE(main.Link(), nullptr);
        MainWindowFixture::ShowTab(main, CMainDialog::kTabCustomize);
        QWidget* receive = main.MaintenancePage()->item(kReceive);
        test::ClickThrough(receive);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.messages.isEmpty(); }, 10000));
        EXPECT_EQ(f.messages, QStringList{"受信が終了しました\n"});
        EXPECT_TRUE(receive->isEnabled());
        EXPECT_EQ(main.focusWidget(), receive);
        // Enter on the focused button presses it: a second Receive.
        QTest::keyClick(receive, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.messages.size() == 2; }, 10000));
        EXPECT_EQ(f.messages.last(), "受信が終了しました\n");
        EXPECT_EQ(main.focusWidget(), receive);
        QTest::keyClick(&main, Qt::Key_Escape);
    };
    RunProgram(f);
    EXPECT_TRUE(ran);
}

TEST(Keyboard, TheFocusedControlIsSeen) {
    test::SimProcess printer(ZELMOR_PRINTER_SIM, {});
    ASSERT_FALSE(printer.DevicePath().empty());
    MainWindowFixture f;
    f.ChooseCom1(printer.DevicePath());
    f.connectActions.push_back(MainWindowFixture::Press(ui::IDOK));
    bool ran = false;
    f.onMain = [&](CMainDialog& main) {
        ran = true;
        MainWindowFixture::ShowTab(main, CMainDialog::kTabCustomize);
        // A memory-switch bit, a list, a button: each drawn otherwise when Tab has put the
        // focus on it than when it has not.
        for (const int id : {4400, kCategories, kReceive}) {
            QWidget* control = main.MaintenancePage()->item(id);
            main.item(1001)->setFocus(Qt::TabFocusReason);
            const QImage plain = control->grab().toImage();
            QWidget* previous = control->previousInFocusChain();
            while (!Reachable(&main).contains(previous)) {
                previous = previous->previousInFocusChain();
            }
            previous->setFocus(Qt::TabFocusReason);
            QTest::keyClick(previous, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), control) << id;
            EXPECT_NE(control->grab().toImage(), plain) << "the focus on " << id << " is not seen";
        }
        QTest::keyClick(&main, Qt::Key_Escape);
    };
    RunProgram(f);
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace zelmor

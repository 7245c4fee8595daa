#pragma once

// Mouse input for widget tests that goes where a real pointer's would: the press and release are
// handed to the top-level window at the control's position, and the window gives them to whatever
// widget lies there. A click sent to the control object itself would skip that question; a panel
// lying over a page once swallowed every real click while such tests stayed green.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zelmor::test {

// The window that takes the pointer's events for `widget`, shown and exposed.
inline QWindow* PointerWindow(QWidget* widget) {
    QWidget* top = widget->window();
    if (top->windowHandle() == nullptr || !top->isVisible()) {
        return nullptr;
    }
    if (!top->windowHandle()->isExposed() && !QTest::qWaitForWindowExposed(top)) {
        return nullptr;
    }
    return top->windowHandle();
}

// Presses and releases `button` at `at` (the control's own coordinates; its centre when left out)
// through the control's top-level window.
inline void ClickThrough(QWidget* control, QPoint at = {}, Qt::MouseButton button = Qt::LeftButton,
                         Qt::KeyboardModifiers modifiers = {}) {
    ASSERT_NE(control, nullptr);
    if (at.isNull()) {
        at = control->rect().center();
    }
    QWidget* top = control->window();
    QWindow* window = PointerWindow(control);
    ASSERT_NE(window, nullptr) << "the control's window is not shown";
    const QPoint inWindow = control->mapTo(top, at);
    QTest::mousePress(window, button, modifiers, inWindow);
    QTest::mouseRelease(window, button, modifiers, inWindow);
}

// Opens a drop-down list with the pointer and clicks its row `row` in the list that pops up.
inline void ChooseWithPointer(QComboBox* list, int row) {
    ASSERT_NE(list, nullptr);
    ASSERT_GE(row, 0);
    ASSERT_LT(row, list->count());
    ClickThrough(list);
    QAbstractItemView* view = list->view();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 2000))
        << "the list did not open";
    const QModelIndex index = list->model()->index(row, list->modelColumn());
    view->scrollTo(index);
    const QRect cell = view->visualRect(index);
    ClickThrough(view->viewport(), cell.center());
    ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }, 2000))
        << "the list did not close";
}

// Input controls: what a person clicks or types into.
inline bool IsInputControl(const QWidget* widget) {
    if (qobject_cast<const QLineEdit*>(widget) != nullptr) {
        // A list's own line edit belongs to its list.
        return qobject_cast<const QComboBox*>(widget->parentWidget()) == nullptr &&
               qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()) == nullptr;
    }
    return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QTabBar*>(widget) != nullptr;
}

// Names every visible, enabled input control in `top` whose centre the pointer cannot reach:
// the widget under that point is neither the control nor one of its children.
inline std::vector<std::string> CoveredControls(QWidget* top) {
    std::vector<std::string> covered;
    if (PointerWindow(top) == nullptr) {
        covered.emplace_back("window not shown");
        return covered;
    }
    for (QWidget* control : top->findChildren<QWidget*>()) {
        if (!control->isVisible() || !control->isEnabled() || !IsInputControl(control) ||
            control->window() != top) {
            continue;
        }
        const QPoint centre = control->mapToGlobal(control->rect().center());
        QWidget* under = QApplication::widgetAt(centre);
        if (under == control || (under != nullptr && control->isAncestorOf(under))) {
            continue;
        }
        const auto describe = [](const QWidget* widget) {
            if (widget == nullptr) {
                return std::string("nothing");
            }
            std::string text = widget->metaObject()->className();
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
                text += " \"" + button->text().toStdString() + "\"";
            }
            if (!widget->objectName().isEmpty()) {
                text += " " + widget->objectName().toStdString();
            }
            return text;
        };
        covered.push_back(describe(control) + " is under " + describe(under));
    }
    return covered;
}

} // namespace zelmor::test

/*
 * Sets keyboard focus order from where controls sit on screen. It gathers the window's visible,
 * tab-reachable controls with their places in window coordinates and sorts them by top edge. It
 * then groups them into rows and sorts each row by left edge. Finally it chains setTabOrder
 * through the result pairwise.
 */
#include "platform/ui/TabOrder.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace zelmor::ui {
namespace {

struct Stop {
    QWidget* widget;
    QRect place; // in the window's coordinates
};

// A widget that Tab reaches on its own, not a part of another control (a list's line edit).
bool TakesTabStop(const QWidget* widget) {
    // Controls without Tab focus, and child widgets that are windows of their own, are left out.
    if ((widget->focusPolicy() & Qt::TabFocus) == 0 || widget->isWindow()) {
        return false;
    }
    // Any ancestor below the window that is a combo box, a spin box or itself a tab stop makes
    // this widget an inner part, so its line edit gets no stop of its own.
    for (const QWidget* up = widget->parentWidget(); up != nullptr && !up->isWindow();
         up = up->parentWidget()) {
        if (qobject_cast<const QComboBox*>(up) != nullptr ||
            qobject_cast<const QAbstractSpinBox*>(up) != nullptr ||
            (up->focusPolicy() & Qt::TabFocus) != 0) {
            return false;
        }
    }
    return true;
}

bool SameRow(const QRect& a, const QRect& b) {
    // For example, a at top 0 height 20 (bottom 19) and b at top 12 height 10 (bottom 21) overlap
    // 19 − 12 + 1 = 8 pixels; 16 ≥ 10, so they share a row.
    const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    return overlap * 2 >= std::min(a.height(), b.height());
}

} // namespace

void OrderTabStopsByLayout(QWidget* window) {
    std::vector<Stop> stops;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Widgets belonging to another top-level window are skipped, and isVisibleTo keeps
        // controls that show once the window itself is shown.
        if (widget->window() == window->window() && widget->isVisibleTo(window) &&
            TakesTabStop(widget)) {
            // The place is mapped into the window's coordinates, so controls inside group boxes
            // compare with the rest.
            stops.push_back({widget, QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())});
        }
    }
    // Stable sorting keeps findChildren order for controls with equal tops.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.place.top() < b.place.top(); });
    // Rows grow from their first (topmost) control; each row then runs left to right.
    std::vector<Stop> ordered;
    for (size_t start = 0; start < stops.size();) {
        size_t end = start + 1;
        // Each candidate is tested against the row's first control, not its neighbour, so a
        // staircase of slightly lower controls cannot keep stretching one row.
        while (end < stops.size() && SameRow(stops[start].place, stops[end].place)) {
            ++end;
        }
        std::stable_sort(
            stops.begin() + static_cast<std::ptrdiff_t>(start),
            stops.begin() + static_cast<std::ptrdiff_t>(end),
            [](const Stop& a, const Stop& b) { return a.place.left() < b.place.left(); });
        ordered.insert(ordered.end(), stops.begin() + static_cast<std::ptrdiff_t>(start),
                       stops.begin() + static_cast<std::ptrdiff_t>(end));
        start = end;
    }
    for (size_t n = 1; n < ordered.size(); ++n) {
        // Each call places the next control right after the previous one, which links the whole
        // list in order.
        QWidget::setTabOrder(ordered[n - 1].widget, ordered[n].widget);
    }
}

} // namespace zelmor::ui

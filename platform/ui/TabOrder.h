#pragma once

class QWidget;

namespace zelmor::ui {

// Chains the keyboard focus through the controls inside `window` as they are laid out: row by row
// from the top, left to right within a row. Controls overlapping vertically by at least half the
// smaller height share a row. Only controls shown (or shown with the window) take part. The order
// is taken from where the controls are now, so a window that moves its controls (a page showing
// another category) orders them again afterwards.
void OrderTabStopsByLayout(QWidget* window);

} // namespace zelmor::ui

#pragma once

#include <QIcon>
#include <QPixmap>

namespace zelmor::ui {

// Resource id of the program's icon.
inline constexpr int kIconApplication = 128;

// The icon resource `id` as a pixmap; a null pixmap for an id the program does not carry.
QPixmap IconPixmap(int id);
QIcon ApplicationIcon();

} // namespace zelmor::ui

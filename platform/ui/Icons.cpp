/*
 * Serves the application icon from an embedded pixmap. Any other id gives a null pixmap.
 */
#include "platform/ui/Icons.h"

#include "res/Icon128.h"

namespace zelmor::ui {

QPixmap IconPixmap(int id) {
    if (id != kIconApplication) {
        return {};
    }
    return QPixmap(res::kIcon128Xpm);
}

QIcon ApplicationIcon() {
    return QIcon(IconPixmap(kIconApplication));
}

} // namespace zelmor::ui

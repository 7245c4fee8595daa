#pragma once

#include "platform/ui/DialogBase.h"

namespace zelmor {

// The About box (template 100): the icon, the version text and OK.
class CAboutDialog : public ui::DialogBase {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr) : ui::DialogBase(100, parent) {}
};

} // namespace zelmor

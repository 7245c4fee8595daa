#pragma once

#include "platform/ui/DialogBase.h"

namespace zelmor {

// The About box (template 100): the icon, the program's name with its version, and OK.
class CAboutDialog : public ui::DialogBase {
    Q_OBJECT
public:
    static constexpr int kVersionText = 1010;

    explicit CAboutDialog(QWidget* parent = nullptr) : ui::DialogBase(100, parent) {}

protected:
    bool OnInitDialog() override;
};

} // namespace zelmor

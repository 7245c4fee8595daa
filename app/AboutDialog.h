#pragma once

#include "platform/text/Language.h"
#include "platform/ui/DialogBase.h"

namespace zelmor {

// The About box (template 100): the icon, the program's name with its version, and OK.
class CAboutDialog : public ui::DialogBase {
    Q_OBJECT
public:
    static constexpr int kVersionText = 1010;

    // `language` 0 keeps the template's Japanese caption; any other value gives it in English.
    explicit CAboutDialog(Language language = Language::Japanese, QWidget* parent = nullptr)
        : ui::DialogBase(100, parent), m_nLanguage(language) {}

    // The About item of the window's menus, in `language`.
    [[nodiscard]] static QString MenuItemText(Language language);

protected:
    bool OnInitDialog() override;

private:
    Language m_nLanguage;
};

} // namespace zelmor

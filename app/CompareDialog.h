#pragma once

#include "customize/SettingsFile.h"
#include "platform/text/Language.h"
#include "platform/ui/DialogBase.h"

#include <vector>

class QTableWidget;

namespace zelmor {

// The settings whose value differs between the customization page and a settings file
// (template 205): one row each with number, name, the page's shown value and the file's. OK
// ("Take the file's values") ends it with IDOK, Close with IDCANCEL.
class CCompareDialog : public ui::DialogBase {
    Q_OBJECT
public:
    static constexpr int kCountText = 1501;

    CCompareDialog(std::vector<SettingChange> differences, Language language,
                   QWidget* parent = nullptr);

    [[nodiscard]] QTableWidget* table() const { return m_pTable; }

protected:
    bool OnInitDialog() override;

private:
    std::vector<SettingChange> m_differences;
    Language m_language;
    QTableWidget* m_pTable = nullptr;
};

} // namespace zelmor

#pragma once

#include "customize/SettingLimits.h"
#include "platform/ui/DialogBase.h"

#include <string>

namespace zelmor {

namespace profile {
class ProfileFile;
}

// Positions of the category list (list 2000); the item texts are padded with blanks as the
// printer's users have always seen them.
enum class SettingsCategory : int {
    MemorySwitch = 0,
    Interface = 1,
    Mechanical = 2,
    Character = 3,
    Presenter = 4,
    PageLayout = 5,
};

// The customization page behind the main window's second tab (template 201): a category list,
// the Send, Receive and Memory Write buttons, and a pool of hidden controls that the category
// layouts show and fill. For now the page installs its category list and captions, switches its
// transfer buttons and keeps the setting limits; the category layouts, the settings model and
// the buttons' requests to the owner arrive with the customization issue.
class CMaintenanceDialog : public ui::DialogBase {
    Q_OBJECT
public:
    // `owner` is the main window: the page's requests are posted to it.
    explicit CMaintenanceDialog(QWidget* owner);

    // Installs the six category names and the button captions in the language (0 Japanese,
    // any other value English), hides every pool control and selects the first category.
    void SetupCategories(int language);

    // Hides the whole pool: labels 4000-4031, frames 4050-4061, fields 4100-4131, spin buttons
    // 4200-4231, lists 4300-4324 and switch buttons 4400-4431.
    void HideAllControls();

    // Enables or disables Send, Receive and Memory Write together; without a link they stay off.
    void EnableTransferButtons(bool enable);

    // Reads the limits of every setting from the settings file.
    void LoadLimits(const profile::ProfileFile& settingsFile);
    // Writes the limits into the settings file object; a refused write is traced only.
    void SaveLimits(profile::ProfileFile& settingsFile);

    [[nodiscard]] const CSettingLimits& limits() const { return m_limits; }
    [[nodiscard]] bool isEnglish() const { return m_bEnglish; }
    [[nodiscard]] QWidget* owner() const { return m_pOwner; }

protected:
    // Enter and Escape inside the page must never end it.
    void OnOK() override {}
    void OnCancel() override {}

private:
    QWidget* m_pOwner;
    bool m_bEnglish = false;
    CSettingLimits m_limits;
};

} // namespace zelmor

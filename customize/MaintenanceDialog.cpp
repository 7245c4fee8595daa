/*
 * Fixed control ids tie the page together: list 2000, the transfer buttons 2001-2003 and the pool
 * ranges. SetupCategories takes the Japanese or English text table, refills the list, sets the
 * button captions, hides the pool and selects the first category. The limits live in m_limits and
 * pass to and from the profile file object.
 */
#include "customize/MaintenanceDialog.h"

#include "platform/profile/ProfileFile.h"
#include "platform/trace/Trace.h"

#include <array>

namespace zelmor {
namespace {

enum ControlId : int {
    kCategoryList = 2000,
    kSendButton = 2001,
    kReceiveButton = 2002,
    kWriteButton = 2003,
};

// Same order as Texts::buttons, which SetupCategories walks by the same index.
constexpr int kTransferButtons[] = {kSendButton, kReceiveButton, kWriteButton};

// First and last id of each part of the control pool, in the order they are hidden.
struct PoolRange {
    int first;
    int last;
};
// Bounds are inclusive: the labels run from 4000 up to 4031.
constexpr PoolRange kPool[] = {
    {4000, 4031}, // labels
    {4050, 4061}, // frames
    {4100, 4131}, // numeric fields
    {4200, 4231}, // spin buttons
    {4300, 4324}, // option lists
    {4400, 4431}, // switch buttons
};

struct Texts {
    // Added to the list in this order, so a category's list position equals its SettingsCategory
    // value.
    std::array<const char*, 6> categories; // by SettingsCategory
    std::array<const char*, 3> buttons;    // 2001, 2002, 2003
};

constexpr Texts kJapanese = {
    {
        "メモリＳＷ                 ",
        "通信設定                   ",
        "メカ設定                   ",
        "文字設定                   ",
        "プレゼンタ設定             ",
        "ページレイアウト設定       ",
    },
    {"送信", "受信", "メモリ書込"},
};

constexpr Texts kEnglish = {
    {
        "Memory Switch              ",
        "Interface Setting          ",
        "Mechanical Setting         ",
        "Character Setting          ",
        "Presenter Setting           ",
        "Page Layout Setting           ",
    },
    {"Send", "Recieve", "Write"},
};

} // namespace

CMaintenanceDialog::CMaintenanceDialog(QWidget* owner)
    : ui::DialogBase(201, owner), m_pOwner(owner) {}

void CMaintenanceDialog::SetupCategories(int language) {
    m_bEnglish = language != 0;
    const Texts& texts = m_bEnglish ? kEnglish : kJapanese;

    // Emptied first, so a second call does not add the names twice.
    ResetContent(kCategoryList);
    for (const char* category : texts.categories) {
        AddString(kCategoryList, QString::fromUtf8(category));
    }
    for (size_t i = 0; i < texts.buttons.size(); ++i) {
        SetItemText(kTransferButtons[i], QString::fromUtf8(texts.buttons[i]));
    }
    HideAllControls();
    SetCurSel(kCategoryList, static_cast<int>(SettingsCategory::MemorySwitch));
}

void CMaintenanceDialog::HideAllControls() {
    for (const PoolRange& range : kPool) {
        for (int id = range.first; id <= range.last; ++id) {
            ShowItem(id, false);
        }
    }
}

void CMaintenanceDialog::EnableTransferButtons(bool enable) {
    for (const int id : kTransferButtons) {
        EnableItem(id, enable);
    }
}

void CMaintenanceDialog::LoadLimits(const profile::ProfileFile& settingsFile) {
    m_limits.LoadLimits(settingsFile);
}

void CMaintenanceDialog::SaveLimits(profile::ProfileFile& settingsFile) {
    // The failure reaches no caller: only the trace shows it.
    if (!m_limits.SaveLimits(settingsFile)) {
        Trace("MaintenanceDialog: the setting limits could not all be written to " +
              settingsFile.Path() + "\n");
    }
}

} // namespace zelmor

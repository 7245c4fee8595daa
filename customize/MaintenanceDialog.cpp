#include "customize/MaintenanceDialog.h"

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

constexpr int kTransferButtons[] = {kSendButton, kReceiveButton, kWriteButton};

// First and last id of each part of the control pool, in the order they are hidden.
struct PoolRange {
    int first;
    int last;
};
constexpr PoolRange kPool[] = {
    {4000, 4031}, // labels
    {4050, 4061}, // frames
    {4100, 4131}, // numeric fields
    {4200, 4231}, // spin buttons
    {4300, 4324}, // option lists
    {4400, 4431}, // switch buttons
};

struct Texts {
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
    {"Send", "Receive", "Write"},
};

} // namespace

CMaintenanceDialog::CMaintenanceDialog(QWidget* owner)
    : ui::DialogBase(201, owner), m_pOwner(owner) {
    m_limits.SetTarget(
        [this](int setting, int lower, int upper) { m_settings.SetLimits(setting, lower, upper); });
}

void CMaintenanceDialog::SetupCategories(int language) {
    m_bEnglish = language != 0;
    const Texts& texts = m_bEnglish ? kEnglish : kJapanese;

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

void CMaintenanceDialog::LoadLimits(const std::string& path) {
    m_limits.LoadLimits(path);
}

void CMaintenanceDialog::SaveLimits(const std::string& path) {
    if (!m_limits.SaveLimits(path)) {
        Trace("MaintenanceDialog: the setting limits could not all be written to " + path + "\n");
    }
}

} // namespace zelmor

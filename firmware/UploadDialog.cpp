/*
 * Lets the user choose a firmware image path, keeps it in the settings file under UPL_PATH, and
 * turns one button into Send or Stop, posting WM_FW_START or WM_FW_STOP to the main window. The
 * main window then drives the dialog back: SetSendState sets the button, and SetProgressRange must
 * come before SetProgressPos, because it sets the power of ten that SetProgressPos divides by.
 * Texts come from two fixed tables picked by language.
 */
#include "firmware/UploadDialog.h"

#include "link/LinkMessages.h"
#include "platform/profile/ProfileFile.h"
#include "platform/profile/ProfileSection.h"
#include "platform/trace/Trace.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UserMessage.h"

#include <QProgressBar>
#include <algorithm>

namespace zelmor {
namespace {

enum ControlId : int {
    kFrame = 4000,
    kPathLabel = 4001,
    kStatusLabel = 4002,
    kPathEdit = 1101,
    kBrowseButton = 1102,
    kSendStopButton = 1103,
    kProgressBar = 1104,
    kDoneText = 1105,
    kTotalText = 1106,
};

constexpr const char* kSection = "UploadDialog";
constexpr const char* kPathKey = "UPL_PATH";

// The progress bar counts in 16 bits; larger totals are divided down by powers of ten.
constexpr std::int64_t kProgressLimit = 65535;

struct Texts {
    const char* frame;
    const char* pathLabel;
    const char* statusLabel;
    const char* browse;
    const char* send;
    const char* stop;
};

constexpr Texts kJapanese = {"ＲＯＭ送信", "送信ファイルのパス", "送信状況", "参照", "送信",
                             "停止"};
constexpr Texts kEnglish = {"Send ROM", "Firmware File", "Status", "Browse", "Send", "Stop"};

// Language 0 picks Japanese; every other value picks English.
const Texts& TextsFor(int language) {
    return language == 0 ? kJapanese : kEnglish;
}

} // namespace

CUploadDialog::CUploadDialog(QWidget* mainWnd)
    : ui::DialogBase(200, mainWnd), m_pMainWnd(mainWnd) {}

QString CUploadDialog::SendText() const {
    return QString::fromUtf8(TextsFor(m_nLanguage).send);
}

QString CUploadDialog::StopText() const {
    return QString::fromUtf8(TextsFor(m_nLanguage).stop);
}

void CUploadDialog::SetTexts(int language) {
    m_nLanguage = language;
    const Texts& texts = TextsFor(language);
    SetItemText(kFrame, QString::fromUtf8(texts.frame));
    SetItemText(kPathLabel, QString::fromUtf8(texts.pathLabel));
    SetItemText(kStatusLabel, QString::fromUtf8(texts.statusLabel));
    SetItemText(kBrowseButton, QString::fromUtf8(texts.browse));
    SetItemText(kSendStopButton, SendText());
}

void CUploadDialog::LoadSettings(const profile::ProfileFile& settingsFile) {
    CProfileSection section;
    section.SetSection(kSection, settingsFile);
    section.GetString(kPathKey, m_strPath);
    SetItemText(kPathEdit, QString::fromStdString(m_strPath));
}

// The path is taken from the edit field first, so a path typed by hand is saved as well as one
// chosen with Browse.
void CUploadDialog::SaveSettings(profile::ProfileFile& settingsFile) {
    m_strPath = ItemText(kPathEdit).toStdString();
    CProfileSection section;
    section.SetSection(kSection, settingsFile);
    if (!section.WriteString(kPathKey, m_strPath)) {
        Trace("UploadDialog: the image path could not be written to " + settingsFile.Path() + "\n");
    }
}

void CUploadDialog::OnCommand(int id, int code, int param) {
    if (code == ui::BN_CLICKED && id == kBrowseButton) {
        OnBrowse();
        return;
    }
    if (code == ui::BN_CLICKED && id == kSendStopButton) {
        OnSendStop();
        return;
    }
    ui::DialogBase::OnCommand(id, code, param);
}

void CUploadDialog::OnBrowse() {
    const QString chosen =
        ui::GetOpenFileName(this, QString(), QStringLiteral("Bin File(*.bin);;ALL File(*)"));
    if (chosen.isEmpty()) {
        return;
    }
    m_strPath = ItemText(kPathEdit).toStdString();
    m_strPath = chosen.toStdString();
    SetItemText(kPathEdit, chosen);
}

// The flag flips before anything is posted, and it flips even without a main window. The start
// message carries the address of m_strPath, not a copy of its text, so it holds the path last set
// by LoadSettings, SaveSettings or OnBrowse.
void CUploadDialog::OnSendStop() {
    m_bSending = !m_bSending;
    if (m_pMainWnd == nullptr) {
        return;
    }
    if (m_bSending) {
        ui::PostUserMessage(m_pMainWnd, link::WM_FW_START, 0,
                            reinterpret_cast<std::intptr_t>(&m_strPath));
    } else {
        ui::PostUserMessage(m_pMainWnd, link::WM_FW_STOP);
    }
}

// There are three cases. When idle, Send is shown again and the flag is cleared. While a load runs
// that this button started, the button shows Stop. Otherwise the button is disabled until the next
// idle call; this covers a load started elsewhere, or one already stopped here.
void CUploadDialog::SetSendState(bool idle) {
    if (idle) {
        EnableItem(kSendStopButton, true);
        SetItemText(kSendStopButton, SendText());
        m_bSending = false;
    } else if (m_bSending) {
        SetItemText(kSendStopButton, StopText());
    } else {
        EnableItem(kSendStopButton, false);
    }
}

// The total is divided until it fits the bar. For example, 200000 becomes 20000 with scale 1,
// while 65535 stays at scale 0.
void CUploadDialog::SetProgressRange(std::int64_t total) {
    SetItemText(kTotalText, QString::asprintf("%9lld", static_cast<long long>(total)));
    std::int64_t scaled = total;
    m_nProgressScale = 0;
    while (scaled > kProgressLimit) {
        scaled /= 10;
        ++m_nProgressScale;
    }
    if (auto* bar = itemAs<QProgressBar>(kProgressBar)) {
        // A negative total (nothing sensible to show) leaves an empty range rather than an
        // inverted one.
        bar->setRange(0, static_cast<int>(std::max<std::int64_t>(scaled, 0)));
    }
}

// The count is divided by the same power of ten as the total. With scale 1, 123456 becomes 12345,
// and a negative count is clamped to 0.
void CUploadDialog::SetProgressPos(std::int64_t done) {
    SetItemText(kDoneText, QString::asprintf("%9lld/", static_cast<long long>(done)));
    std::int64_t scaled = done;
    for (int i = 0; i < m_nProgressScale; ++i) {
        scaled /= 10;
    }
    scaled = std::clamp<std::int64_t>(scaled, 0, kProgressLimit);
    if (auto* bar = itemAs<QProgressBar>(kProgressBar)) {
        // The bar ignores a value outside its range; a count past the total (the last block is
        // padded) still shows a full bar.
        bar->setValue(std::clamp(static_cast<int>(scaled), bar->minimum(), bar->maximum()));
    }
    // Draws the new count at once rather than at the next paint event.
    repaint();
}

} // namespace zelmor

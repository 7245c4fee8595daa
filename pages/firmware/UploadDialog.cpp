/*
 * Runs the firmware loading page: it keeps the image path in the field and in m_strPath, posts
 * start and stop requests for a transfer to the main window, and shows what the transfer reports
 * back. The Send/Stop click flips m_bSending and posts; the transfer then calls SetSendState, the
 * progress operations and the wait-line setters, and LinkGone when the connection ends. The
 * wait-line label exists only after OnInitDialog, so counts set before it are stored but shown
 * only once a setter runs after it. Totals above 16 bits are divided down by a power of ten kept
 * in m_nProgressScale, which SetProgressPos applies to each count.
 */
#include "pages/firmware/UploadDialog.h"

#include "link/LinkMessages.h"
#include "platform/profile/ProfileFile.h"
#include "platform/profile/ProfileSection.h"
#include "platform/text/Catalogue.h"
#include "platform/trace/Trace.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UserMessage.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStringList>
#include <algorithm>

namespace zelmor {
namespace {

// Ids of template 200's controls: the 4000s are the frame and captions, the 1100s the path field,
// buttons, bar and counters.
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

// Where the image path is kept in the settings file, read by LoadSettings and written by
// SaveSettings.
constexpr const char* kSection = "UploadDialog";
constexpr const char* kPathKey = "UPL_PATH";

// The progress bar counts in 16 bits; larger totals are divided down by powers of ten.
constexpr std::int64_t kProgressLimit = 65535;

} // namespace

CUploadDialog::CUploadDialog(QWidget* mainWnd)
    : ui::DialogBase(200, mainWnd), m_pMainWnd(mainWnd) {}

QString CUploadDialog::SendText() const {
    return QString::fromUtf8(text::kUploadTexts.In(m_nLanguage).send);
}

QString CUploadDialog::StopText() const {
    return QString::fromUtf8(text::kUploadTexts.In(m_nLanguage).stop);
}

void CUploadDialog::SetTexts(Language language) {
    m_nLanguage = language;
    const text::UploadTexts& texts = text::kUploadTexts.In(language);
    SetItemText(kFrame, QString::fromUtf8(texts.frame));
    SetItemText(kPathLabel, QString::fromUtf8(texts.pathLabel));
    SetItemText(kStatusLabel, QString::fromUtf8(texts.statusLabel));
    SetItemText(kBrowseButton, QString::fromUtf8(texts.browse));
    // The button shows its Send caption whatever the page's mode; SetSendState and LinkGone set it
    // from then on.
    SetItemText(kSendStopButton, SendText());
}

bool CUploadDialog::OnInitDialog() {
    // Under the progress numbers: a printer that refuses or says nothing is seen while it does.
    m_pWaitLine = new QLabel(this);
    m_pWaitLine->setObjectName(QStringLiteral("waitLine"));
    m_pWaitLine->setGeometry(MapDialogRect(QRect(80, 172, 275, 10)));
    // Hidden until UpdateWaitLine has at least one part to show.
    m_pWaitLine->hide();
    return ui::DialogBase::OnInitDialog();
}

void CUploadDialog::SetRefusals(int count) {
    m_nRefusals = count;
    UpdateWaitLine();
}

void CUploadDialog::SetSilence(int seconds) {
    m_nSilentSeconds = seconds;
    UpdateWaitLine();
}

void CUploadDialog::SetNewLoadIn(int seconds) {
    m_nNewLoadIn = seconds;
    UpdateWaitLine();
}

QString CUploadDialog::WaitLine() const {
    // Empty while the line is hidden, so a caller sees no old text once every count is back to 0.
    return m_pWaitLine != nullptr && m_pWaitLine->isVisible() ? m_pWaitLine->text() : QString();
}

void CUploadDialog::UpdateWaitLine() {
    if (m_pWaitLine == nullptr) {
        return;
    }
    const text::UploadTexts& texts = text::kUploadTexts.In(m_nLanguage);
    QStringList parts;
    // Example: 2 refusals, no silence and a new load in 5 seconds give two parts, each from its
    // catalogue format with one int, joined by the catalogue separator.
    if (m_nRefusals > 0) {
        parts << QString::asprintf(texts.refusals, m_nRefusals);
    }
    if (m_nSilentSeconds > 0) {
        parts << QString::asprintf(texts.silence, m_nSilentSeconds);
    }
    if (m_nNewLoadIn > 0) {
        parts << QString::asprintf(texts.newLoadIn, m_nNewLoadIn);
    }
    m_pWaitLine->setText(parts.join(QString::fromUtf8(texts.separator)));
    // With no count above 0 the text is empty and the line is hidden.
    m_pWaitLine->setVisible(!parts.isEmpty());
}

void CUploadDialog::LoadSettings(const profile::ProfileFile& settingsFile) {
    CProfileSection section;
    section.SetSection(kSection, settingsFile);
    section.GetString(kPathKey, m_strPath);
    SetItemText(kPathEdit, QString::fromStdString(m_strPath));
}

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
    // The dialog opens where the file the field shows lies, with that file chosen.
    const QString chosen = ui::GetOpenFileName(this, ItemText(kPathEdit),
                                               QStringLiteral("Bin File(*.bin);;ALL File(*)"));
    // A cancelled dialog returns an empty name: the field and the path stay as they were.
    if (chosen.isEmpty()) {
        return;
    }
    m_strPath = ItemText(kPathEdit).toStdString();
    m_strPath = chosen.toStdString();
    SetItemText(kPathEdit, chosen);
}

void CUploadDialog::OnSendStop() {
    // The button's caption is not changed here; the transfer's SetSendState sets it and the mode.
    m_bSending = !m_bSending;
    if (m_pMainWnd == nullptr) {
        return;
    }
    if (m_bSending) {
        // What the field shows is what loads, typed by hand or browsed.
        m_strPath = ItemText(kPathEdit).toStdString();
        // lParam is the address of m_strPath, which the page owns, so the receiver reads the path
        // as it is when the message is handled.
        ui::PostUserMessage(m_pMainWnd, link::WM_FW_START, 0,
                            reinterpret_cast<std::intptr_t>(&m_strPath));
    } else {
        ui::PostUserMessage(m_pMainWnd, link::WM_FW_STOP);
    }
}

void CUploadDialog::SetSendState(bool readyToSend) {
    EnableItem(kSendStopButton, true);
    SetItemText(kSendStopButton, readyToSend ? SendText() : StopText());
    // The mode follows the transfer: not ready means a transfer runs, so the next click posts a
    // stop.
    m_bSending = !readyToSend;
}

void CUploadDialog::EnableBrowse(bool enable) {
    EnableItem(kBrowseButton, enable);
    if (auto* field = itemAs<QLineEdit>(kPathEdit)) {
        // Read-only keeps the path visible but unchangeable while a load runs.
        field->setReadOnly(!enable);
    }
}

void CUploadDialog::LinkGone() {
    // Disabled, so no click can post anything until SetSendState enables it again.
    EnableItem(kSendStopButton, false);
    SetItemText(kSendStopButton, SendText());
    m_bSending = false;
}

void CUploadDialog::SetProgressRange(std::int64_t total) {
    SetItemText(kTotalText, QString::asprintf("%9lld", static_cast<long long>(total)));
    std::int64_t scaled = total;
    m_nProgressScale = 0;
    // Example: a total of 1,000,000 becomes 100,000 then 10,000, so the scale is 2 and the bar
    // runs 0 ... 10,000.
    while (scaled > kProgressLimit) {
        scaled /= 10;
        ++m_nProgressScale;
    }
    // A range of 0 ... 0 would show Qt's busy animation; an empty image is complete at once.
    const int maximum = static_cast<int>(std::max<std::int64_t>(scaled, 0));
    // A negative total is also treated as empty.
    m_bEmptyImage = maximum == 0;
    if (auto* bar = itemAs<QProgressBar>(kProgressBar)) {
        // An empty image gets 0 ... 1, so that SetProgressPos can show it full.
        bar->setRange(0, m_bEmptyImage ? 1 : maximum);
    }
}

void CUploadDialog::SetProgressPos(std::int64_t done) {
    SetItemText(kDoneText, QString::asprintf("%9lld/", static_cast<long long>(done)));
    std::int64_t scaled = done;
    // Divided by the same power of ten as the total: 523,456 done with scale 2 becomes 5,234 of
    // 10,000.
    for (int i = 0; i < m_nProgressScale; ++i) {
        scaled /= 10;
    }
    // Clamped before the int cast so the cast cannot wrap; a negative count shows as 0.
    scaled = std::clamp<std::int64_t>(scaled, 0, kProgressLimit);
    if (auto* bar = itemAs<QProgressBar>(kProgressBar)) {
        // The bar ignores a value outside its range; a count past the total (the last block is
        // padded) still shows a full bar.
        bar->setValue(m_bEmptyImage
                          ? bar->maximum()
                          : std::clamp(static_cast<int>(scaled), bar->minimum(), bar->maximum()));
    }
    // Painted at once rather than at the next pass of the event loop.
    repaint();
}

} // namespace zelmor

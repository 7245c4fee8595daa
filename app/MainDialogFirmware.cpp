// The main window's part of a firmware load: the firmware page's requests and the link's reports
// go to the transfer, and the window carries out what it returns (link calls, progress, texts).

#include "app/MainDialog.h"
#include "firmware/FirmwareLinkCall.h"
#include "link/Link.h"
#include "link/LinkMessages.h"
#include "pages/firmware/UploadDialog.h"
#include "platform/ui/MessageBox.h"

#include <QTimer>
#include <algorithm>

namespace zelmor {
namespace {

using Clock = std::chrono::steady_clock;

// A printer that answers takes well under this; longer and the page says how long it has been.
constexpr auto kShowSilenceAfter = std::chrono::seconds(3);
// The printer drops an unfinished load after this long without a block, and only then takes a
// new one: a Send within it after a Stop goes unanswered.
constexpr auto kPrinterDropsLoadAfter = std::chrono::seconds(10);

int WholeSeconds(Clock::duration span) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(span).count());
}

} // namespace

bool CMainDialog::OnFirmwareMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    switch (message) {
    case link::WM_FW_START: {
        // lParam is the page's own path string, which lives as long as the page.
        const auto* path = reinterpret_cast<const std::string*>(lParam);
        OnFwStart(path != nullptr ? *path : std::string());
        return true;
    }
    case link::WM_FW_REPLY:
        OnFwReply(static_cast<std::uint8_t>(wParam & 0xFF), lParam == link::kFwReplyAnswered);
        return true;
    case link::WM_FW_BLOCK_SENT:
        OnFwBlockSent();
        return true;
    case link::WM_FW_STOP:
        OnFwStop();
        return true;
    case link::WM_FW_LINK_ERROR:
        OnFwLinkError();
        return true;
    default:
        return false;
    }
}

void CMainDialog::OnFwStart(const std::string& path) {
    RememberOperationFocus();
    RunFirmwareStep(m_fwTransfer.Start(path));
}

void CMainDialog::OnFwBlockSent() {
    RunFirmwareStep(m_fwTransfer.BlockSent());
}

void CMainDialog::OnFwReply(std::uint8_t byte, bool answeredByLink) {
    m_lastPrinterSign = Clock::now();
    m_pUploadDlg->SetSilence(0);
    RunFirmwareStep(m_fwTransfer.Reply(byte, answeredByLink));
}

void CMainDialog::OnFwStop() {
    RunFirmwareStep(m_fwTransfer.Stop());
}

void CMainDialog::OnFwLinkError() {
    RunFirmwareStep(m_fwTransfer.LinkError());
}

void CMainDialog::RunFirmwareStep(firmware::FirmwareStep step) {
    if (step.progress) {
        m_pUploadDlg->SetProgressPos(*step.progress);
    }
    m_pUploadDlg->SetRefusals(m_fwTransfer.IsRunning() ? static_cast<int>(m_fwTransfer.Resends())
                                                       : 0);
    if (step.stopLink && Link() != nullptr) {
        Link()->RequestFirmwareStop();
    }
    // Without a link every call is refused, and the transfer ends with the refusal's text.
    if (step.call != firmware::LinkCall::None &&
        (!Link() || !firmware::CallLink(*Link(), step.call, m_fwTransfer))) {
        RunFirmwareStep(m_fwTransfer.Refused());
        return;
    }
    if (step.answerAhead && Link() != nullptr) {
        static_cast<void>(firmware::AnswerAhead(*Link(), step, m_fwTransfer));
    }
    if (step.started) {
        m_lastPrinterSign = Clock::now();
        m_newLoadAt.reset();
        m_pUploadDlg->SetNewLoadIn(0);
        m_pUploadDlg->SetSilence(0);
        if (m_pWaitTimer == nullptr) {
            m_pWaitTimer = new QTimer(this);
            m_pWaitTimer->setInterval(250);
            connect(m_pWaitTimer, &QTimer::timeout, this, &CMainDialog::OnWaitTick);
        }
        m_pWaitTimer->start();
        m_pUploadDlg->SetProgressRange(m_fwTransfer.Length());
        m_pUploadDlg->SetProgressPos(0);
        EnableNavigation(false);
        m_pUploadDlg->SetSendState(false);
    }
    if (step.end) {
        FinishFirmware(*step.end);
    }
}

void CMainDialog::OnWaitTick() {
    const Clock::time_point now = Clock::now();
    if (m_fwTransfer.IsRunning()) {
        const Clock::duration silent = now - m_lastPrinterSign;
        m_pUploadDlg->SetSilence(silent >= kShowSilenceAfter ? WholeSeconds(silent) : 0);
    }
    if (m_newLoadAt) {
        const Clock::duration left = *m_newLoadAt - now;
        // Rounded up: the line never says 0 while the printer is still busy.
        const int seconds = WholeSeconds(left + std::chrono::milliseconds(999));
        m_pUploadDlg->SetNewLoadIn(std::max(seconds, 0));
        if (seconds <= 0) {
            m_newLoadAt.reset();
        }
    }
    if (!m_fwTransfer.IsRunning() && !m_newLoadAt && m_pWaitTimer != nullptr) {
        m_pWaitTimer->stop();
    }
}

void CMainDialog::FinishFirmware(const firmware::FirmwareEnd& end) {
    if (end.afterwards == firmware::Afterwards::EndTransfer) {
        m_pUploadDlg->SetSilence(0);
        if (end.cause == firmware::FirmwareCause::UserStop) {
            m_newLoadAt = Clock::now() + kPrinterDropsLoadAfter;
            OnWaitTick();
        }
    }
    QString cause;
    ui::MessageIcon icon = ui::MessageIcon::Information;
    switch (end.cause) {
    case firmware::FirmwareCause::PrinterCancelled:
        cause = Say(&text::MainTexts::printerCancelled);
        icon = ui::MessageIcon::Warning;
        break;
    case firmware::FirmwareCause::LineFailed:
        cause = Say(&text::MainTexts::lineFailed);
        icon = ui::MessageIcon::Critical;
        break;
    case firmware::FirmwareCause::UserStop:
    case firmware::FirmwareCause::None:
        break;
    }
    switch (end.text) {
    case firmware::FirmwareText::Busy:
    case firmware::FirmwareText::EmptyImage:
        icon = ui::MessageIcon::Warning;
        break;
    case firmware::FirmwareText::CannotOpenFile:
    case firmware::FirmwareText::CannotSendRequest:
    case firmware::FirmwareText::CannotReceiveRequest:
        icon = ui::MessageIcon::Critical;
        break;
    case firmware::FirmwareText::SendFinished:
    case firmware::FirmwareText::SendStopped:
        break;
    }
    QString text = WithCause(FirmwareText(end.text) + QString::fromStdString(end.path), cause);
    if (end.refusals > 0) {
        // The count the page showed while the load ran stays in its ending.
        text = WithCause(text, Say(&text::MainTexts::refusals).arg(end.refusals));
    }
    ui::ShowMessage(this, ui::MessageRequest{text, QString(), ui::MessageButtons::Ok, icon});
    switch (end.afterwards) {
    case firmware::Afterwards::Nothing:
        return;
    case firmware::Afterwards::PageToIdle:
        break;
    case firmware::Afterwards::EndTransfer:
        m_fwTransfer.CloseImage();
        EnableNavigation(true);
        break;
    }
    // The link may have gone while the message was shown.
    if (Link() != nullptr) {
        m_pUploadDlg->SetSendState(true);
    } else {
        m_pUploadDlg->LinkGone();
    }
    RestoreOperationFocus();
}

QString CMainDialog::FirmwareText(firmware::FirmwareText text) const {
    switch (text) {
    case firmware::FirmwareText::Busy:
        return Say(&text::MainTexts::busy);
    case firmware::FirmwareText::CannotOpenFile:
        return Say(&text::MainTexts::cannotOpenFile);
    case firmware::FirmwareText::EmptyImage:
        return Say(&text::MainTexts::imageEmpty);
    case firmware::FirmwareText::CannotSendRequest:
        return Say(&text::MainTexts::cannotSendRequest);
    case firmware::FirmwareText::SendFinished:
        return Say(&text::MainTexts::sendFinished);
    case firmware::FirmwareText::SendStopped:
        return Say(&text::MainTexts::sendStopped);
    case firmware::FirmwareText::CannotReceiveRequest:
        return Say(&text::MainTexts::cannotReceiveRequest);
    }
    return {};
}

} // namespace zelmor

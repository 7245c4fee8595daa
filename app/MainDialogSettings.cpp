// The main window's side of the settings exchange: the page's Send, Receive and Memory Write
// requests and the link's reports go to the exchange, and its results become message boxes.
#include "app/MainDialog.h"
#include "customize/LinkSettingsPort.h"
#include "customize/SettingsExchange.h"
#include "link/LineDelivery.h"
#include "link/Link.h"
#include "link/LinkMessages.h"
#include "pages/customize/MaintenanceDialog.h"
#include "platform/ui/MessageBox.h"

namespace zelmor {

bool CMainDialog::OnSettingsMessage(unsigned message, std::uintptr_t wParam) {
    switch (message) {
    case link::WM_SETTINGS_SEND:
        OnSettingsSend();
        return true;
    case link::WM_SEND_COMPLETE:
        OnSendComplete();
        return true;
    case link::WM_SEND_FAILED:
        OnSendFailed();
        return true;
    case link::WM_SETTINGS_WRITE:
        OnSettingsWrite();
        return true;
    case link::WM_SETTINGS_RECEIVE:
        OnSettingsReceive();
        return true;
    case link::WM_RECEIVE_FAILED:
        OnReceiveFailed(wParam);
        return true;
    default:
        return false;
    }
}

void CMainDialog::AttachExchange() {
    // Whatever ran on the old link ended with it.
    m_pExchange->Reset();
    m_pSettingsPort = m_pLink ? std::make_unique<CLinkSettingsPort>(*m_pLink) : nullptr;
}

void CMainDialog::OnSettingsSend() {
    if (!m_pSettingsPort || m_pExchange->IsRunning()) {
        return;
    }
    RememberOperationFocus();
    EnableNavigation(false);
    m_pMaintenanceDlg->EnableTransferButtons(false);
    ShowExchangeResult(m_pExchange->Send(
        *m_pSettingsPort, [this](std::string_view line) { return AskSendContinue(line); }));
}

void CMainDialog::OnSendComplete() {
    if (m_pSettingsPort) {
        ShowExchangeResult(m_pExchange->OnSendReport(*m_pSettingsPort, false));
    }
}

void CMainDialog::OnSendFailed() {
    if (m_pSettingsPort) {
        ShowExchangeResult(m_pExchange->OnSendReport(*m_pSettingsPort, true));
    }
}

void CMainDialog::OnSettingsWrite() {
    if (!m_pSettingsPort || m_pExchange->IsRunning()) {
        return;
    }
    RememberOperationFocus();
    EnableNavigation(false);
    m_pMaintenanceDlg->EnableTransferButtons(false);
    ShowExchangeResult(m_pExchange->Write(
        *m_pSettingsPort, [this](std::string_view line) { return AskSendContinue(line); }));
}

void CMainDialog::OnSettingsReceive() {
    if (!m_pSettingsPort || m_pExchange->IsRunning()) {
        return;
    }
    // The printer's values would replace what the user has changed and not sent.
    if (!MayReceiveOverUnsentEdits() || !m_pSettingsPort || m_pExchange->IsRunning()) {
        return;
    }
    RememberOperationFocus();
    EnableNavigation(false);
    m_pMaintenanceDlg->EnableTransferButtons(false);
    m_nReceivedLines = 0;
    ShowExchangeResult(
        m_pExchange->Receive(*m_pSettingsPort, [this] { return AskReceiveContinue(); }));
    ShowConnectionStatus();
}

void CMainDialog::OnSettingsLine(link::LineDelivery& delivery) {
    if (!m_pSettingsPort) {
        delivery.Complete();
        return;
    }
    const std::vector<std::uint8_t>& line = delivery.Line();
    const ExchangeResult result = m_pExchange->OnLine(*m_pSettingsPort, line);
    // The reception is over (or goes on): the worker need not wait for the message box.
    delivery.Complete();
    if (result == ExchangeResult::Pending) {
        // A slow line takes seconds for the whole answer: the count shows it moving.
        ++m_nReceivedLines;
        ShowConnectionStatus();
    }
    ShowExchangeResult(result);
}

void CMainDialog::OnReceiveFailed(std::uintptr_t why) {
    if (!m_pSettingsPort) {
        return;
    }
    QString cause;
    switch (link::ReceiveFailureOf(why)) {
    case link::ReceiveFailure::PrinterSilent:
        cause = m_strPrinterSilent;
        break;
    case link::ReceiveFailure::LineTooLong:
        cause = m_strLineTooLong;
        break;
    case link::ReceiveFailure::LineFailed:
        cause = m_strLineFailed;
        break;
    }
    ShowExchangeResult(m_pExchange->OnReceiveFailed(*m_pSettingsPort), cause);
}

QString CMainDialog::SendFailureText(SendFailure failure) const {
    switch (failure) {
    case SendFailure::NotSendable:
        return m_strNotSendable;
    case SendFailure::Abandoned:
        return m_strAbandoned;
    case SendFailure::LineFailed:
        return m_strLineFailed;
    case SendFailure::None:
        break;
    }
    return {};
}

bool CMainDialog::AskSendContinue(std::string_view line) {
    const QString text = m_strCannotSendRequest + QStringLiteral("\n") +
                         QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())) +
                         QStringLiteral("\n") + m_strContinue;
    return ui::MessageBox(this, text, ui::MessageButtons::YesNo) == ui::IDYES;
}

bool CMainDialog::AskReceiveContinue() {
    const QString text = m_strCannotReceiveRequest + QStringLiteral("\n") + m_strContinue;
    return ui::MessageBox(this, text, ui::MessageButtons::YesNo) == ui::IDYES;
}

void CMainDialog::ShowExchangeResult(ExchangeResult result, const QString& cause) {
    if (result != ExchangeResult::Pending && result != ExchangeResult::Ignored) {
        // The exchange has ended: the status line drops its count.
        m_nReceivedLines = -1;
        ShowConnectionStatus();
    }
    const QString* text = nullptr;
    ui::MessageIcon icon = ui::MessageIcon::Information;
    bool showCategory = false;
    switch (result) {
    case ExchangeResult::Pending:
    case ExchangeResult::Ignored:
        return;
    case ExchangeResult::NothingChanged:
        text = &m_strNoChange;
        break;
    case ExchangeResult::SendFinished:
        text = &m_strSendFinished;
        break;
    case ExchangeResult::SendFailed:
        text = &m_strSendError;
        icon = ui::MessageIcon::Critical;
        break;
    case ExchangeResult::WriteAbandoned:
    case ExchangeResult::ReceiveAbandoned:
        break;
    case ExchangeResult::ReceiveFinished:
        text = &m_strReceiveFinished;
        showCategory = true;
        break;
    case ExchangeResult::ReceiveFailed:
        text = &m_strReceiveError;
        // A silent printer may answer the next Receive; a failed line needs a new connection.
        icon = cause == m_strPrinterSilent ? ui::MessageIcon::Warning : ui::MessageIcon::Critical;
        showCategory = true;
        break;
    }
    if (text != nullptr) {
        QString why = cause;
        if (result == ExchangeResult::SendFailed && why.isEmpty()) {
            why = SendFailureText(m_pExchange->LastSendFailure());
        }
        ui::ShowMessage(this, ui::MessageRequest{WithCause(*text, why), QString(),
                                                 ui::MessageButtons::Ok, icon});
    }
    EnableNavigation(true);
    if (showCategory) {
        // The page shows what arrived.
        m_pMaintenanceDlg->ShowCategory();
    }
    // A link lost meanwhile leaves the buttons off.
    m_pMaintenanceDlg->EnableTransferButtons(m_pLink != nullptr);
    UpdateUnsentMark();
    RestoreOperationFocus();
}

} // namespace zelmor

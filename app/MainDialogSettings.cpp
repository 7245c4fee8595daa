// The main window's side of the settings exchange: the page's Send, Receive and Memory Write
// requests and the link's reports go to the exchange, and its results become message boxes.
#include "app/MainDialog.h"
#include "customize/LinkSettingsPort.h"
#include "customize/OfferedSettings.h"
#include "customize/SettingsExchange.h"
#include "link/LineDelivery.h"
#include "link/Link.h"
#include "link/LinkMessages.h"
#include "pages/customize/MaintenanceDialog.h"
#include "platform/text/Catalogue.h"
#include "platform/ui/MessageBox.h"

#include <optional>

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
    // A new connection may reach another printer: nothing the page holds is its value until it
    // is received.
    m_pMaintenanceDlg->model().ForgetPrinter();
    if (m_pMaintenanceDlg->isVisible()) {
        m_pMaintenanceDlg->ShowCategory();
    }
    m_pSettingsPort = Link() != nullptr ? std::make_unique<CLinkSettingsPort>(*Link()) : nullptr;
}

void CMainDialog::OnSettingsSend() {
    if (!m_pSettingsPort || m_pExchange->IsRunning()) {
        return;
    }
    RememberOperationFocus();
    EnableNavigation(false);
    m_pMaintenanceDlg->EnableTransferButtons(false);
    const ExchangeResult result = m_pExchange->Send(
        *m_pSettingsPort, [this](std::string_view line) { return AskSendContinue(line); });
    ShowExchangeResult(result);
    if (result == ExchangeResult::SendNeedsReceive && AskReceiveFirst()) {
        // The question named what a Receive now replaces: no second question.
        StartReceive(true);
    }
}

bool CMainDialog::AskReceiveFirst() {
    QString names;
    for (const int number : m_pExchange->PartlyEditedSettings()) {
        const OfferedSetting* offered = FindOfferedSetting(number);
        const std::string_view name =
            offered != nullptr ? OfferedName(*offered, m_settings.language) : std::string_view();
        names += QStringLiteral("  ") +
                 QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                 QStringLiteral("\n");
    }
    names.chop(1);
    const QString text =
        QString::fromUtf8(text::kExchangeTexts.In(m_settings.language).receiveFirst).arg(names);
    // Receiving first loses nothing that could be sent: it is the default.
    return ui::ShowMessage(this, ui::MessageRequest{text, QString(), ui::MessageButtons::YesNo,
                                                    ui::MessageIcon::Question}) == ui::IDYES;
}

QString CMainDialog::ReceptionText() const {
    const ReceptionCount count = m_pExchange->CountReceived();
    return QString::fromUtf8(text::kExchangeTexts.In(m_settings.language).received)
        .arg(count.received)
        .arg(count.total);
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
    if (!MayReceiveOverUnsentEdits()) {
        return;
    }
    StartReceive(false);
}

void CMainDialog::StartReceive(bool keepChoices) {
    if (!m_pSettingsPort || m_pExchange->IsRunning()) {
        return;
    }
    RememberOperationFocus();
    EnableNavigation(false);
    m_pMaintenanceDlg->EnableTransferButtons(false);
    m_nReceivedLines = 0;
    const ExchangeResult result = m_pExchange->Receive(
        *m_pSettingsPort, [this] { return AskReceiveContinue(); }, keepChoices);
    if (result == ExchangeResult::Pending) {
        // Until the printer reports them again, the page shows its settings as not received.
        m_pMaintenanceDlg->ShowCategory();
    }
    ShowExchangeResult(result);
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
    ShowExchangeResult(m_pExchange->OnReceiveFailed(*m_pSettingsPort), link::ReceiveFailureOf(why));
}

QString CMainDialog::ReceiveFailureText(link::ReceiveFailure failure) const {
    switch (failure) {
    case link::ReceiveFailure::PrinterSilent:
        return Say(&text::MainTexts::printerSilent);
    case link::ReceiveFailure::LineTooLong:
        return Say(&text::MainTexts::lineTooLong);
    case link::ReceiveFailure::LineFailed:
        return Say(&text::MainTexts::lineFailed);
    }
    return {};
}

QString CMainDialog::SendFailureText(SendFailure failure) const {
    switch (failure) {
    case SendFailure::NotSendable:
        return Say(&text::MainTexts::notSendable);
    case SendFailure::Abandoned:
        return Say(&text::MainTexts::abandoned);
    case SendFailure::LineFailed:
        return Say(&text::MainTexts::lineFailed);
    case SendFailure::None:
        break;
    }
    return {};
}

bool CMainDialog::AskSendContinue(std::string_view line) {
    const QString text = Say(&text::MainTexts::cannotSendRequest) + QStringLiteral("\n") +
                         QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())) +
                         QStringLiteral("\n") + Say(&text::MainTexts::continueQuestion);
    return ui::MessageBox(this, text, ui::MessageButtons::YesNo) == ui::IDYES;
}

bool CMainDialog::AskReceiveContinue() {
    const QString text = Say(&text::MainTexts::cannotReceiveRequest) + QStringLiteral("\n") +
                         Say(&text::MainTexts::continueQuestion);
    return ui::MessageBox(this, text, ui::MessageButtons::YesNo) == ui::IDYES;
}

void CMainDialog::ShowExchangeResult(ExchangeResult result,
                                     std::optional<link::ReceiveFailure> receiveFailure) {
    if (result != ExchangeResult::Pending && result != ExchangeResult::Ignored) {
        // The exchange has ended: the status line drops its count.
        m_nReceivedLines = -1;
        ShowConnectionStatus();
    }
    std::optional<QString> text;
    QString why;
    ui::MessageIcon icon = ui::MessageIcon::Information;
    bool showCategory = false;
    switch (result) {
    case ExchangeResult::Pending:
    case ExchangeResult::Ignored:
        return;
    case ExchangeResult::NothingChanged:
        text = Say(&text::MainTexts::noChange);
        break;
    case ExchangeResult::SendFinished:
        text = Say(&text::MainTexts::sendFinished);
        break;
    case ExchangeResult::SendFailed:
        text = Say(&text::MainTexts::sendError);
        icon = ui::MessageIcon::Critical;
        break;
    case ExchangeResult::WriteAbandoned:
    case ExchangeResult::ReceiveAbandoned:
    case ExchangeResult::SendNeedsReceive: // the question follows
        break;
    case ExchangeResult::ReceiveFinished:
        text = Say(&text::MainTexts::receiveFinished);
        showCategory = true;
        if (!m_pExchange->CountReceived().offeredComplete) {
            // Another program on the line may have taken some of the answer.
            icon = ui::MessageIcon::Warning;
            why = ReceptionText();
        }
        break;
    case ExchangeResult::ReceiveFailed:
        text = Say(&text::MainTexts::receiveError);
        // The settings that did arrive are this printer's; the page marks the others.
        why = WithCause(receiveFailure ? ReceiveFailureText(*receiveFailure) : QString(),
                        ReceptionText());
        // A silent printer may answer the next Receive; a failed line needs a new connection.
        icon = receiveFailure == link::ReceiveFailure::PrinterSilent ? ui::MessageIcon::Warning
                                                                     : ui::MessageIcon::Critical;
        showCategory = true;
        break;
    }
    if (text) {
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
    m_pMaintenanceDlg->EnableTransferButtons(Link() != nullptr);
    UpdateUnsentMark();
    RestoreOperationFocus();
}

} // namespace zelmor

#pragma once

#include "app/WindowConnection.h"
#include "firmware/FirmwareTransfer.h"
#include "link/LinkMessages.h"
#include "platform/comm/CommDriverFactory.h"
#include "platform/comm/DeviceCatalogue.h"
#include "platform/comm/PortDevices.h"
#include "platform/profile/ConnectionSettings.h"
#include "platform/profile/SettingsLocation.h"
#include "platform/text/Catalogue.h"
#include "platform/ui/DialogBase.h"

#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QLabel;
class QTimer;
class QMenuBar;

namespace zelmor {

namespace profile {
class ProfileFile;
}
namespace link {
class CLink;
class LineDelivery;
} // namespace link
class CSettingsExchange;
class CLinkSettingsPort;
enum class ExchangeResult;
enum class SendFailure;
struct SettingChange;
class CSettingsFileCommands;
class CUploadDialog;
class CMaintenanceDialog;
class CConvertDialog;
class CCheckSumDialog;

// The program's one top-level window (template 102): the connection button, two tabs with the
// firmware loading and customization pages, the link to the printer, and every report of the
// link and requests of the pages. When it closes, every part of the program saves its settings.
class CMainDialog : public ui::DialogBase {
    Q_OBJECT
public:
    // Identifier of the About item in the window menu.
    static constexpr int kIdmAboutBox = 0x0010;
    static constexpr int kTabFirmware = 0;
    static constexpr int kTabCustomize = 1;

    // Every connection attempt takes a new driver from `makeDriver`; the connection dialog
    // finds devices through `devices` (the system's when null).
    explicit CMainDialog(comm::CommDriverFactory makeDriver,
                         std::shared_ptr<const comm::DeviceSource> devices = nullptr,
                         QWidget* parent = nullptr);
    ~CMainDialog() override;

    // Where the settings file is read and written, and the folder of the program itself, from
    // which the parallel port's library is loaded: the same folder only in a build tree.
    void SetSettingsLocation(profile::SettingsLocation location) {
        m_settingsLocation = std::move(location);
    }
    void SetProgramDir(std::string dir) { m_strProgramDir = std::move(dir); }
    // The mapping of port names to devices to connect with, in place of the settings file's
    // (which the window still reads, to write back at close only what changed).
    void SetPortDevices(comm::PortDevices devices) {
        m_connection.ChooseDevices(std::move(devices));
    }
    // The connection choice and language the window opens with; the connection dialog changes
    // it, and it is saved at close.
    void SetSettings(ConnectionSettings settings) { m_settings = std::move(settings); }
    [[nodiscard]] const ConnectionSettings& Settings() const { return m_settings; }

    // Enables or disables the connection button and the tabs together: while a transfer runs,
    // neither the connection nor the visible page may change.
    void EnableNavigation(bool enable);
    // 0 shows the firmware loading page, 1 the customization page; other indexes do nothing.
    void ShowPage(int index);
    void HidePage(int index);

    // A system command of the window menu; the About item opens the About box.
    void OnSysCommand(int id);

    [[nodiscard]] link::CLink* Link() const { return m_connection.Link(); }
    [[nodiscard]] CUploadDialog* UploadPage() const { return m_pUploadDlg; }
    [[nodiscard]] CMaintenanceDialog* MaintenancePage() const { return m_pMaintenanceDlg; }
    [[nodiscard]] CConvertDialog* ConvertPage() const { return m_pConvertDlg; }
    [[nodiscard]] CCheckSumDialog* CheckSumPage() const { return m_pCheckSumDlg; }
    [[nodiscard]] QMenuBar* MenuBar() const { return m_pMenuBar; }
    // The settings files' commands, as the menu and its keys run them.
    [[nodiscard]] CSettingsFileCommands& Files() const { return *m_files; }

    // `text`, then `cause` on its own line; `text` alone when there is no cause.
    [[nodiscard]] static QString WithCause(const QString& text, const QString& cause);

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy() override;
    void OnCommand(int id, int code, int param) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // One of the window's texts, in the language of m_settings.language.
    [[nodiscard]] QString Say(const char* text::MainTexts::*which) const;
    void OnSetupButton();
    void OnSelChanging();
    void OnSelChange();
    // Connects anew with m_settings (see WindowConnection), binds the exchange to the link and
    // shows the outcome: the status line, the failure's cause, the transfer buttons.
    void Connect();
    void DropLink();
    // Ends a running firmware load or settings exchange because the window closes.
    void StopTransferForClose();
    // The focus goes back, after an operation's message, to the control that started it.
    void RememberOperationFocus();
    void RestoreOperationFocus();
    void SetTransferEnabled(bool connected);
    // Makes the tab area and the window large enough to hold every page whole.
    void FitPages();
    void OnUserMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    // Firmware loading (MainDialogFirmware.cpp): the page's requests and the link's reports
    // drive m_fwTransfer; these handlers only carry out the steps it returns.
    // True when `message` is one of the firmware messages and was handled.
    bool OnFirmwareMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    void OnFwStart(const std::string& path);
    void OnFwBlockSent();
    void OnFwReply(std::uint8_t byte, bool answeredByLink = false);
    void OnFwStop();
    void OnFwLinkError();
    void RunFirmwareStep(firmware::FirmwareStep step);
    void FinishFirmware(const firmware::FirmwareEnd& end);
    // Once a second while a load waits on the printer, or after a Stop until the printer takes a
    // new load: the firmware page's wait line.
    void OnWaitTick();
    // The status line beside the connection button: the port and its device, or no connection;
    // while a Receive runs, how many settings have arrived.
    void ShowConnectionStatus();
    [[nodiscard]] QString FirmwareText(firmware::FirmwareText text) const;
    // --- settings exchange with the printer (MainDialogSettings.cpp)
    // Runs the handler of a settings message; false when `message` is none of them.
    bool OnSettingsMessage(unsigned message, std::uintptr_t wParam);
    void OnSettingsSend();
    void OnSendComplete();
    void OnSendFailed();
    void OnSettingsWrite();
    void OnSettingsReceive();
    // Starts a Receive; with `keepChoices` the values the user chose stay the edited ones.
    void StartReceive(bool keepChoices);
    // After a Send that a partly edited setting stopped: true when the user wants a Receive.
    bool AskReceiveFirst();
    // "37 of 214 settings received ...": what the latest Receive brought.
    [[nodiscard]] QString ReceptionText() const;
    // Releases the worker's delivery before any message box is shown.
    void OnSettingsLine(link::LineDelivery& delivery);
    void OnReceiveFailed(std::uintptr_t why);
    // Shows the end of an exchange operation and gives the controls back; nothing while it runs.
    // `cause` says why a failed one failed.
    // `receiveFailure`: why a reception failed, for ReceiveFailed.
    void ShowExchangeResult(ExchangeResult result,
                            std::optional<link::ReceiveFailure> receiveFailure = std::nullopt);
    [[nodiscard]] QString SendFailureText(SendFailure failure) const;
    [[nodiscard]] QString ReceiveFailureText(link::ReceiveFailure failure) const;
    // The busy questions: true when the operator answers Yes.
    bool AskSendContinue(std::string_view line);
    bool AskReceiveContinue();
    // Binds the exchange to the current link, or to none.
    void AttachExchange();

    // --- the menu bar and unsent edits (MainDialogFiles.cpp)
    // The menu bar above the tabs: the window grows by its height and the rest moves down with
    // it, so that nothing changes place within the window's content.
    void CreateMenuBar();
    void EnableFileMenu(bool enable);
    // The title's mark follows whether an edit is still unsent.
    void UpdateUnsentMark();
    // The close question about unsent edits: true when the window may close.
    bool MayCloseWithUnsentEdits();
    // The question before a Receive replaces edits not yet sent: true when it may.
    bool MayReceiveOverUnsentEdits();
    // A question whose Yes throws work away: true when the user answers Yes.
    bool AskDiscard(const QString& text);

    profile::SettingsLocation m_settingsLocation;
    std::string m_strProgramDir;
    ConnectionSettings m_settings;
    std::shared_ptr<const comm::DeviceSource> m_deviceSource;
    WindowConnection m_connection;
    std::unique_ptr<CLinkSettingsPort> m_pSettingsPort;
    // The pages are the window's children and go with it.
    CUploadDialog* m_pUploadDlg;
    CConvertDialog* m_pConvertDlg;
    CCheckSumDialog* m_pCheckSumDlg;
    CMaintenanceDialog* m_pMaintenanceDlg;
    // The control that started the running operation (a page's button), while it runs.
    QPointer<QWidget> m_pOperationFocus;

    firmware::FirmwareTransfer m_fwTransfer;
    QTimer* m_pWaitTimer = nullptr;
    // The printer's last reply to the running load (or its start).
    std::chrono::steady_clock::time_point m_lastPrinterSign;
    // When a stopped load stops keeping the printer busy.
    std::optional<std::chrono::steady_clock::time_point> m_newLoadAt;
    QLabel* m_pStatusLine = nullptr;
    // Settings lines taken during the running Receive; -1 while none runs.
    int m_nReceivedLines = -1;
    // The page's note about a number pulled into its limits, for the status line.
    QString m_strFieldNotice;
    std::unique_ptr<CSettingsExchange> m_pExchange;

    QMenuBar* m_pMenuBar = nullptr;
    QAction* m_pLoadAction = nullptr;
    QAction* m_pCompareAction = nullptr;
    QString m_strTitle;
    std::unique_ptr<CSettingsFileCommands> m_files;
};

} // namespace zelmor

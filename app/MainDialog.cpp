#include "app/MainDialog.h"

#include "app/AboutDialog.h"
#include "app/ConnectDialog.h"
#include "app/SettingsFileCommands.h"
#include "customize/LinkSettingsPort.h"
#include "customize/SettingsExchange.h"
#include "link/LineDelivery.h"
#include "link/Link.h"
#include "pages/customize/MaintenanceDialog.h"
#include "pages/firmware/UploadDialog.h"
#include "pages/romtools/CheckSumDialog.h"
#include "pages/romtools/ConvertDialog.h"
#include "platform/comm/TermiosDriver.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ProfileFile.h"
#include "platform/text/Catalogue.h"
#include "platform/trace/Trace.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Icons.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TabOrder.h"
#include "platform/ui/UserMessage.h"
#include "res/Strings.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <cstdio>
#include <filesystem>

namespace zelmor {
namespace {

enum ControlId : int {
    kTabControl = 1000,
    kSetupButton = 1001,
    kCategoryList = 2000, // on the customization page
};

} // namespace

CMainDialog::CMainDialog(comm::CommDriverFactory makeDriver,
                         std::shared_ptr<const comm::DeviceSource> devices, QWidget* parent)
    : ui::DialogBase(102, parent), m_deviceSource(std::move(devices)),
      m_connection(this, std::move(makeDriver)), m_pUploadDlg(new CUploadDialog(this)),
      m_pConvertDlg(new CConvertDialog(this)), m_pCheckSumDlg(new CCheckSumDialog(this)),
      m_pMaintenanceDlg(new CMaintenanceDialog(this)),
      m_pExchange(std::make_unique<CSettingsExchange>(m_pMaintenanceDlg->model())),
      m_files(std::make_unique<CSettingsFileCommands>(this, m_pMaintenanceDlg, *m_pExchange,
                                                      [this] { UpdateUnsentMark(); })) {}

CMainDialog::~CMainDialog() {
    DropLink();
}

bool CMainDialog::OnInitDialog() {
    setWindowIcon(ui::ApplicationIcon());

    const text::MainTexts& texts = text::kMainTexts.In(m_settings.language);
    auto* tabs = itemAs<ui::TabControl>(kTabControl);
    tabs->insertItem(kTabFirmware, QString::fromUtf8(texts.tabFirmware));
    tabs->insertItem(kTabCustomize, QString::fromUtf8(texts.tabCustomize));
    SetItemText(kSetupButton, QString::fromUtf8(texts.setupButton));

    // Every page reads from one load of the file.
    profile::ProfileFile settingsFile(m_settingsLocation);
    m_connection.LoadDevices(settingsFile);
    m_files->SetLanguage(m_settings.language);
    m_files->LoadSettings(settingsFile);

    m_pUploadDlg->Create(this);
    m_pUploadDlg->SetTexts(m_settings.language);
    m_pUploadDlg->LoadSettings(settingsFile);
    m_pUploadDlg->hide();

    // The image tools have no tab: they exist so that their settings are kept at close.
    m_pConvertDlg->Create(this);
    m_pConvertDlg->hide();
    m_pCheckSumDlg->Create(this);
    m_pCheckSumDlg->hide();

    m_pMaintenanceDlg->Create(this);
    m_pMaintenanceDlg->SetupCategories(m_settings.language);
    m_pMaintenanceDlg->LoadLimits(settingsFile);
    m_pMaintenanceDlg->hide();

    FitPages();
    // Beside the connection button, which it reports on.
    m_pStatusLine = new QLabel(this);
    m_pStatusLine->setObjectName(QStringLiteral("statusLine"));
    m_pStatusLine->setGeometry(MapDialogRect(QRect(55, 3, 290, 10)));
    CreateMenuBar();
    tabs->setCurSel(kTabFirmware);
    ShowPage(kTabFirmware);

    Connect();
    return true;
}

void CMainDialog::Connect() {
    // The parallel port's library lives beside the executable, wherever the settings are.
    const bool connected = m_connection.Connect(m_settings, m_strProgramDir);
    AttachExchange();
    ShowConnectionStatus();
    if (!connected) {
        ui::ShowError(this,
                      WithCause(Say(&text::MainTexts::cannotConnect), m_connection.FailureText()));
    }
    SetTransferEnabled(connected);
}

void CMainDialog::DropLink() {
    m_connection.Drop();
    AttachExchange();
}

void CMainDialog::SetTransferEnabled(bool connected) {
    if (connected) {
        m_pUploadDlg->SetSendState(true);
    } else {
        m_pUploadDlg->LinkGone();
    }
    m_pMaintenanceDlg->EnableTransferButtons(connected);
}

void CMainDialog::OnSetupButton() {
    CConnectDialog dialog;
    ui::HandResponders(dialog, ui::RespondersOf(this));
    dialog.m_settings = m_settings;
    dialog.m_portDevices = m_connection.Devices();
    dialog.m_deviceSource = m_deviceSource;
    dialog.m_makeDriver = m_connection.DriverFactory();
    const int result = dialog.DoModal();
    m_connection.SetDevices(dialog.m_portDevices);
    if (result != ui::IDOK) {
        return;
    }
    DropLink();

    TakeConnectionChoice(m_settings, dialog.m_settings);

    Connect();
}

void CMainDialog::ShowConnectionStatus() {
    if (m_pStatusLine == nullptr) {
        return;
    }
    const text::MainTexts& texts = text::kMainTexts.In(m_settings.language);
    if (!Link()) {
        m_pStatusLine->setText(QString::fromUtf8(texts.notConnected));
        return;
    }
    const std::string& port = m_settings.portName;
    QString text = QString::fromUtf8(texts.connected)
                       .arg(QString::fromStdString(port + " (" +
                                                   m_connection.Devices().DeviceFor(port) + ")"));
    if (m_pExchange->IsRunning() && m_nReceivedLines >= 0) {
        text += QStringLiteral("  ") + QString::fromUtf8(texts.receiving).arg(m_nReceivedLines);
    }
    // A number just pulled into its limits is told in place of the port until the next edit.
    m_pStatusLine->setToolTip(text);
    m_pStatusLine->setText(m_strFieldNotice.isEmpty() ? text : m_strFieldNotice);
}

void CMainDialog::EnableNavigation(bool enable) {
    EnableItem(kSetupButton, enable);
    EnableItem(kTabControl, enable);
    EnableFileMenu(enable);
    // Whatever a transfer is working on stays on show while it runs: the file being loaded,
    // the category whose values are being exchanged.
    m_pUploadDlg->EnableBrowse(enable);
    m_pMaintenanceDlg->EnableItem(kCategoryList, enable);
}

void CMainDialog::ShowPage(int index) {
    if (index == kTabFirmware) {
        m_pUploadDlg->show();
    } else if (index == kTabCustomize) {
        m_pMaintenanceDlg->show();
    }
    // Tab runs through the window's own controls and the page shown, as they are laid out.
    ui::OrderTabStopsByLayout(this);
}

void CMainDialog::HidePage(int index) {
    if (index == kTabFirmware) {
        m_pUploadDlg->hide();
    } else if (index == kTabCustomize) {
        m_pMaintenanceDlg->hide();
    }
}

void CMainDialog::OnSelChanging() {
    HidePage(itemAs<ui::TabControl>(kTabControl)->curSel());
}

void CMainDialog::OnSelChange() {
    ShowPage(itemAs<ui::TabControl>(kTabControl)->curSel());
}

QString CMainDialog::Say(const char* text::MainTexts::*which) const {
    return QString::fromUtf8(text::kMainTexts.In(m_settings.language).*which);
}

QString CMainDialog::WithCause(const QString& text, const QString& cause) {
    // The cause stands in the box's own text, on a line of its own after the message.
    if (cause.isEmpty()) {
        return text;
    }
    return text.endsWith(QLatin1Char('\n')) ? text + cause : text + QStringLiteral("\n") + cause;
}

void CMainDialog::OnSysCommand(int id) {
    if ((id & 0xFFF0) == kIdmAboutBox) {
        CAboutDialog about(m_settings.language, this);
        about.DoModal();
    }
}

void CMainDialog::contextMenuEvent(QContextMenuEvent* event) {
    // The window menu of the title bar belongs to the window manager here, so the About item
    // lives in the window's own context menu.
    const QString text = CAboutDialog::MenuItemText(m_settings.language);
    if (text.isEmpty()) {
        return;
    }
    QMenu menu(this);
    menu.addSeparator();
    QAction* about = menu.addAction(text);
    if (menu.exec(event->globalPos()) == about) {
        OnSysCommand(kIdmAboutBox);
    }
}

void CMainDialog::OnCancel() {
    // Escape and the close box: a running load or exchange ends only when the user says so.
    if (m_fwTransfer.IsRunning() || m_pExchange->IsRunning()) {
        if (!AskDiscard(Say(&text::MainTexts::closeWhileRunning))) {
            return;
        }
        StopTransferForClose();
    }
    // Then edits that no Send has carried to the printer yet.
    if (!MayCloseWithUnsentEdits()) {
        return;
    }
    DropLink();
    EndDialog(ui::IDOK);
}

void CMainDialog::StopTransferForClose() {
    // As the page's Stop does, without its message: the user has just answered one.
    if (m_fwTransfer.IsRunning()) {
        const firmware::FirmwareStep stopped = m_fwTransfer.Stop();
        if (stopped.stopLink && Link() != nullptr) {
            Link()->RequestFirmwareStop();
        }
        m_fwTransfer.CloseImage();
    }
    m_pExchange->Reset();
}

void CMainDialog::RememberOperationFocus() {
    m_pOperationFocus = focusWidget();
}

void CMainDialog::RestoreOperationFocus() {
    // The control that started the operation was disabled while it ran, which moved the focus
    // on; once the result has been shown and the controls are back, the focus returns to it.
    if (m_pOperationFocus && m_pOperationFocus->isEnabled() && m_pOperationFocus->isVisible()) {
        m_pOperationFocus->setFocus(Qt::OtherFocusReason);
    }
    m_pOperationFocus = nullptr;
}

void CMainDialog::OnDestroy() {
    // Hundreds of keys: the file is replaced once, with all of them or none.
    profile::ProfileFile settingsFile(m_settingsLocation);
    SaveInitialConnect(m_settings, settingsFile);
    m_pUploadDlg->SaveSettings(settingsFile);
    m_pConvertDlg->SaveSettings(settingsFile);
    m_pCheckSumDlg->SaveSettings(settingsFile);
    m_pMaintenanceDlg->SaveLimits(settingsFile);
    m_files->SaveSettings(settingsFile);
    if (!m_connection.SaveDevices(settingsFile)) {
        Trace("PortDevices: a device path with a line break was not written\n");
    }
    if (const FileFailure failure = settingsFile.Save()) {
        // The window is going away and the user's choices with it: say so where it is seen.
        const std::string report =
            "ZelmorMaintenance: the settings were not saved: " + failure.Text() + "\n";
        std::fputs(report.c_str(), stderr);
        Trace(report);
        const QString text = QString::fromUtf8(text::kMainTexts.In(m_settings.language).notSaved) +
                             "\n" + QString::fromStdString(settingsFile.Path()) + "\n" +
                             QString::fromStdString(failure.Text(m_settings.language));
        ui::ShowError(this, text);
    }
    DropLink();
}

void CMainDialog::OnCommand(int id, int code, int param) {
    if (id == kSetupButton && code == ui::BN_CLICKED) {
        OnSetupButton();
    } else if (id == kTabControl && code == ui::TCN_SELCHANGING) {
        OnSelChanging();
    } else if (id == kTabControl && code == ui::TCN_SELCHANGE) {
        OnSelChange();
    } else {
        ui::DialogBase::OnCommand(id, code, param);
    }
}

bool CMainDialog::event(QEvent* event) {
    if (const auto* report = dynamic_cast<const LinkReportEvent*>(event);
        report != nullptr && report->generation() != m_connection.Generation()) {
        Trace("main window: message " + std::to_string(report->message()) +
              " of a replaced link dropped\n");
        return true;
    }
    if (event->type() == ui::UserMessageEvent::EventType()) {
        const auto* message = static_cast<ui::UserMessageEvent*>(event);
        OnUserMessage(message->message(), message->wParam(), message->lParam());
        return true;
    }
    if (event->type() == SettingsLineEvent::EventType()) {
        auto* lineEvent = static_cast<SettingsLineEvent*>(event);
        if (lineEvent->generation() == m_connection.Generation()) {
            OnSettingsLine(lineEvent->delivery());
        }
        // A line of a replaced link is dropped; its delivery completes with the event.
        return true;
    }
    return ui::DialogBase::event(event);
}

void CMainDialog::OnUserMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (OnFirmwareMessage(message, wParam, lParam) || OnSettingsMessage(message, wParam)) {
        return;
    }
    // The transfers (settings exchange, firmware loading) hook their handlers in here.
    Trace("main window: message " + std::to_string(message) + " has no handler\n");
}

void CMainDialog::FitPages() {
    auto* tabs = itemAs<ui::TabControl>(kTabControl);
    const int tabBarBottom = tabs->y() + tabs->tabBar()->sizeHint().height();
    const int margin = MapDialogRect(QRect(0, 0, 2, 2)).width();
    int right = tabs->geometry().right();
    int bottom = tabs->geometry().bottom();
    for (QWidget* page :
         {static_cast<QWidget*>(m_pUploadDlg), static_cast<QWidget*>(m_pConvertDlg),
          static_cast<QWidget*>(m_pCheckSumDlg), static_cast<QWidget*>(m_pMaintenanceDlg)}) {
        QRect place = page->geometry();
        if (place.top() < tabBarBottom + margin) {
            place.moveTop(tabBarBottom + margin);
        }
        if (place.left() < tabs->x() + margin) {
            place.moveLeft(tabs->x() + margin);
        }
        page->setGeometry(place);
        right = qMax(right, place.right() + margin);
        bottom = qMax(bottom, place.bottom() + margin);
    }
    // Fonts here measure differently from the ones the layout was drawn with: grow the tab
    // area and the window rather than cut a page off.
    tabs->setGeometry(tabs->x(), tabs->y(), right - tabs->x() + 1, bottom - tabs->y() + 1);
    setFixedSize(qMax(width(), tabs->geometry().right() + 1 + tabs->x()),
                 qMax(height(), tabs->geometry().bottom() + 1 + margin));
}

} // namespace zelmor

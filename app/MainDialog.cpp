#include "app/MainDialog.h"

#include "app/AboutDialog.h"
#include "app/ConnectDialog.h"
#include "customize/LinkSettingsPort.h"
#include "customize/MaintenanceDialog.h"
#include "customize/SettingsExchange.h"
#include "firmware/UploadDialog.h"
#include "link/LineDelivery.h"
#include "link/Link.h"
#include "link/OpenConnection.h"
#include "platform/comm/TermiosDriver.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ProfileFile.h"
#include "platform/trace/Trace.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Icons.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UserMessage.h"
#include "res/Strings.h"
#include "romtools/CheckSumDialog.h"
#include "romtools/ConvertDialog.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTabBar>
#include <cstdio>
#include <filesystem>

namespace zelmor {
namespace {

enum ControlId : int {
    kTabControl = 1000,
    kSetupButton = 1001,
};

constexpr int kStringAboutMenu = 101;

struct MainTexts {
    const char* cannotConnect;
    const char* busy;
    const char* cannotOpenFile;
    const char* cannotSendRequest;
    const char* sendError;
    const char* sendFinished;
    const char* sendStopped;
    const char* cannotReceiveRequest;
    const char* receiveError;
    const char* receiveFinished;
    const char* noChange;
    const char* continueQuestion;
    const char* tabFirmware;
    const char* tabCustomize;
    const char* setupButton;
};

constexpr MainTexts kJapanese = {
    "通信できませんでした",
    "通信中です",
    "ファイルが開けませんでした\n",
    "送信要求ができませんでした",
    "送信エラーがありました",
    "送信が終了しました\n",
    "送信が中断しました\n",
    "受信要求ができませんでした",
    "受信エラーがありました",
    "受信が終了しました\n",
    "データ変更がありませんでした\n送信を終了します",
    "続行しますか？",
    "ＲＯＭアップロード",
    "メンテナンス送信",
    "接続設定",
};

constexpr MainTexts kEnglish = {
    "Can't Connect To Maintenance",
    "Communicated",
    "Can't Open File\n",
    "Can't Send Request",
    "Send Error",
    "Finish Send Data\n",
    "Stop Send Data\n",
    "Can't Receive Request",
    "Receive Error",
    "Finish Receive Data\n",
    "Changed Data is Nothing, Finish Send Data",
    "Continue?",
    "Firmware Loading",
    "Customization",
    "I/F Setup",
};

const MainTexts& TextsFor(int language) {
    return language == 0 ? kJapanese : kEnglish;
}

} // namespace

CMainDialog::CMainDialog(comm::CommDriverFactory makeDriver, QWidget* parent)
    : ui::DialogBase(102, parent), m_makeDriver(std::move(makeDriver)), m_linkOwner(this),
      m_pUploadDlg(new CUploadDialog(this)), m_pConvertDlg(new CConvertDialog(this)),
      m_pCheckSumDlg(new CCheckSumDialog(this)), m_pMaintenanceDlg(new CMaintenanceDialog(this)),
      m_pExchange(std::make_unique<CSettingsExchange>(m_pMaintenanceDlg->model())) {}

CMainDialog::~CMainDialog() {
    DropLink();
}

bool CMainDialog::OnInitDialog() {
    setWindowIcon(ui::ApplicationIcon());
    LoadTexts();

    const MainTexts& texts = TextsFor(m_settings.language);
    auto* tabs = itemAs<ui::TabControl>(kTabControl);
    tabs->insertItem(kTabFirmware, QString::fromUtf8(texts.tabFirmware));
    tabs->insertItem(kTabCustomize, QString::fromUtf8(texts.tabCustomize));
    SetItemText(kSetupButton, QString::fromUtf8(texts.setupButton));

    // Every page reads from one load of the file.
    profile::ProfileFile settingsFile(m_strSettingsPath);
    m_portDevices = comm::PortDevices::FromProfile(settingsFile);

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
    tabs->setCurSel(kTabFirmware);
    ShowPage(kTabFirmware);

    const bool connected = Connect();
    if (!connected) {
        ui::MessageBox(this, m_strCannotConnect);
    }
    SetTransferEnabled(connected);
    return true;
}

bool CMainDialog::Connect() {
    // Reports that the previous link left in the queue are not this link's.
    m_linkOwner.SetGeneration(++m_nLinkGeneration);
    // The parallel port's library, like the settings file, lives beside the executable.
    const std::filesystem::path folder = std::filesystem::path(m_strSettingsPath).parent_path();
    m_pLink = std::make_unique<link::CLink>(
        m_makeDriver(m_portDevices),
        std::make_unique<link::CParallelPort>(link::CWinIoLibrary(folder), m_portDevices));
    m_pLink->SetOwner(&m_linkOwner);
    AttachExchange();
    if (link::OpenConnection(*m_pLink, m_settings)) {
        return true;
    }
    const std::string& dropped = m_pLink->SerialPort().RefusedSetting();
    Trace("connection to \"" + m_settings.portName + "\" (" +
          m_portDevices.DeviceFor(m_settings.portName) + ") could not be opened" +
          (dropped.empty() ? std::string() : ": the device refuses the line settings: " + dropped) +
          "\n");
    DropLink();
    return false;
}

void CMainDialog::DropLink() {
    if (m_pLink) {
        m_pLink->Stop();
        m_pLink.reset();
    }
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
    dialog.m_settings = m_settings;
    if (dialog.DoModal() != ui::IDOK) {
        return;
    }
    DropLink();

    const ConnectionSettings& chosen = dialog.m_settings;
    m_settings.portName = chosen.portName;
    m_settings.baudRate = chosen.baudRate;
    m_settings.parity = chosen.parity;
    m_settings.stopBits = chosen.stopBits;
    m_settings.dataBits = chosen.dataBits;
    m_settings.busyControl = chosen.busyControl;
    if (IsSerialPortName(m_settings.portName)) {
        m_settings.comName = chosen.comName;
    } else if (IsParallelPortName(m_settings.portName)) {
        m_settings.lptName = chosen.lptName;
    }

    const bool connected = Connect();
    if (!connected) {
        ui::MessageBox(this, m_strCannotConnect);
    }
    SetTransferEnabled(connected);
}

void CMainDialog::EnableNavigation(bool enable) {
    EnableItem(kSetupButton, enable);
    EnableItem(kTabControl, enable);
}

void CMainDialog::ShowPage(int index) {
    if (index == kTabFirmware) {
        m_pUploadDlg->show();
    } else if (index == kTabCustomize) {
        m_pMaintenanceDlg->show();
    }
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

void CMainDialog::LoadTexts() {
    const MainTexts& t = TextsFor(m_settings.language);
    m_strCannotConnect = QString::fromUtf8(t.cannotConnect);
    m_strBusy = QString::fromUtf8(t.busy);
    m_strCannotOpenFile = QString::fromUtf8(t.cannotOpenFile);
    m_strCannotSendRequest = QString::fromUtf8(t.cannotSendRequest);
    m_strSendError = QString::fromUtf8(t.sendError);
    m_strSendFinished = QString::fromUtf8(t.sendFinished);
    m_strSendStopped = QString::fromUtf8(t.sendStopped);
    m_strCannotReceiveRequest = QString::fromUtf8(t.cannotReceiveRequest);
    m_strReceiveError = QString::fromUtf8(t.receiveError);
    m_strReceiveFinished = QString::fromUtf8(t.receiveFinished);
    m_strNoChange = QString::fromUtf8(t.noChange);
    m_strContinue = QString::fromUtf8(t.continueQuestion);
}

void CMainDialog::OnSysCommand(int id) {
    if ((id & 0xFFF0) == kIdmAboutBox) {
        CAboutDialog about(this);
        about.DoModal();
    }
}

void CMainDialog::contextMenuEvent(QContextMenuEvent* event) {
    // The window menu of the title bar belongs to the window manager here, so the About item
    // lives in the window's own context menu.
    const char* text = res::LoadStringResource(kStringAboutMenu);
    if (text == nullptr || *text == '\0') {
        return;
    }
    QMenu menu(this);
    menu.addSeparator();
    QAction* about = menu.addAction(QString::fromUtf8(text));
    if (menu.exec(event->globalPos()) == about) {
        OnSysCommand(kIdmAboutBox);
    }
}

void CMainDialog::OnCancel() {
    DropLink();
    EndDialog(ui::IDOK);
}

void CMainDialog::OnDestroy() {
    // Hundreds of keys: the file is replaced once, with all of them or none.
    profile::ProfileFile settingsFile(m_strSettingsPath);
    SaveInitialConnect(m_settings, settingsFile);
    m_pUploadDlg->SaveSettings(settingsFile);
    m_pConvertDlg->SaveSettings(settingsFile);
    m_pCheckSumDlg->SaveSettings(settingsFile);
    m_pMaintenanceDlg->SaveLimits(settingsFile);
    if (const profile::SaveResult saved = settingsFile.Save(); !saved.saved) {
        // The window is going away and the user's choices with it: say so where it is seen.
        const std::string report =
            "ZelmorMaintenance: the settings were not saved: " + saved.cause + "\n";
        std::fputs(report.c_str(), stderr);
        Trace(report);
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
        report != nullptr && report->generation() != m_nLinkGeneration) {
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
        if (lineEvent->generation() == m_nLinkGeneration) {
            OnSettingsLine(lineEvent->delivery());
        }
        // A line of a replaced link is dropped; its delivery completes with the event.
        return true;
    }
    return ui::DialogBase::event(event);
}

void CMainDialog::OnUserMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (OnFirmwareMessage(message, wParam, lParam) || OnSettingsMessage(message)) {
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

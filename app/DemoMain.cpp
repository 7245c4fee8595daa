// The demo operator: runs the real program from its settings folder and plays the user. It
// saves a picture of every window it opens (the connection dialog with the line naming the
// device, and the mapping of ports to devices), connects, visits both tabs, presses Receive,
// pictures every category of the customization page with what the printer holds, the File menu
// and the comparison with a settings file, opens the About box, and closes the program.
// scripts/demo points the settings at the virtual printer first; PRINTER_LINK, a by-id style link
// to the printer's pseudo-terminal, lists the printer among the system's devices as an adapter
// would be.
// With "faults", the printer is one that never answers: the demo pictures the failure box with
// its cause (a Receive that got nothing) and the firmware page while a load waits on the silent
// printer, then stops the load.
//   zelmor-demo SETTINGS_DIR SHOTS_DIR [PRINTER_LINK [faults]]
#include "app/AboutDialog.h"
#include "app/CompareDialog.h"
#include "app/ConnectDialog.h"
#include "app/MainDialog.h"
#include "app/MaintenanceApp.h"
#include "app/PortMappingDialog.h"
#include "app/SettingsFileCommands.h"
#include "link/Link.h"
#include "pages/customize/MaintenanceDialog.h"
#include "pages/firmware/UploadDialog.h"
#include "platform/comm/TermiosDriver.h"
#include "platform/comm/UdevDeviceSource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTabBar>
#include <QTableWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// The system's devices, and the virtual printer under its link as if it were an adapter.
class DemoDevices : public zelmor::comm::DeviceSource {
public:
    explicit DemoDevices(std::string printerLink) : m_printerLink(std::move(printerLink)) {}
    [[nodiscard]] std::vector<zelmor::comm::DeviceRecord> Scan() const override {
        std::vector<zelmor::comm::DeviceRecord> records = zelmor::comm::UdevDeviceSource().Scan();
        std::error_code error;
        const auto node = std::filesystem::canonical(m_printerLink, error);
        if (!m_printerLink.empty() && !error) {
            zelmor::comm::DeviceRecord printer;
            printer.node = node.string();
            printer.links = {m_printerLink};
            printer.driver = "pty";
            printer.product = "Virtual Printer";
            printer.serial = "SIM1";
            records.push_back(printer);
        }
        return records;
    }

private:
    std::string m_printerLink;
};

QString g_shots;
bool g_connected = false;
bool g_faults = false;
QStringList g_messages;
int g_boxes = 0;
QString g_fileChosen; // what the file dialog answers; empty is Cancel

void Shoot(QWidget& window, const QString& name) {
    window.show();
    QApplication::processEvents();
    const QString path = QDir(g_shots).filePath(name + QStringLiteral(".png"));
    if (window.grab().save(path)) {
        std::printf("  picture: %s\n", qPrintable(path));
    } else {
        std::printf("  could not save %s\n", qPrintable(path));
    }
}

// Chooses each category of the customization page as the user would and saves a picture of it,
// showing what the printer holds.
void ShootCategories(zelmor::CMainDialog& main) {
    static const char* const kNames[] = {"memory-switch", "interface", "mechanical",
                                         "character",     "presenter", "page-layout"};
    zelmor::CMaintenanceDialog* page = main.MaintenancePage();
    for (int category = 0; category < 6; ++category) {
        page->ChooseRow(2000, category);
        Shoot(main, QStringLiteral("customization-%1-%2").arg(category).arg(kNames[category]));
    }
    page->ChooseRow(2000, 0);
}

// Presses Receive as the user would and waits, with a deadline, for the message that ends it.
bool ReceiveSettings(zelmor::CMainDialog& main) {
    constexpr int kReceiveButton = 2002;
    const qsizetype before = g_messages.size();
    main.MaintenancePage()->ClickItem(kReceiveButton);
    QElapsedTimer waited;
    waited.start();
    while (g_messages.size() == before && waited.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    const bool received = g_messages.size() == before + 1 &&
                          (g_messages.last().trimmed() == QStringLiteral("受信が終了しました") ||
                           g_messages.last().trimmed() == QStringLiteral("Finish Receive Data"));
    std::printf("receive: %s\n", received ? "the printer's settings are on the page" : "failed");
    return received;
}

// Opens the File menu as a click on the menu bar would and pictures the window with the menu
// over it (the menu is a window of its own, so the two pictures are laid together).
void ShootFileMenu(zelmor::CMainDialog& main) {
    QMenuBar* bar = main.MenuBar();
    QAction* fileMenu = bar->actions().value(0);
    if (fileMenu == nullptr || fileMenu->menu() == nullptr) {
        return;
    }
    QMenu* menu = fileMenu->menu();
    menu->popup(bar->mapToGlobal(bar->actionGeometry(fileMenu).bottomLeft()));
    QApplication::processEvents();
    QPixmap picture = main.grab();
    QPainter painter(&picture);
    painter.drawPixmap(main.mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
    painter.end();
    menu->close();
    const QString path = QDir(g_shots).filePath(QStringLiteral("menu-file.png"));
    if (picture.save(path)) {
        std::printf("  picture: %s\n", qPrintable(path));
    }
}

// Compares the page with a file that differs in three settings and pictures the table.
void CompareWithFile(zelmor::CMainDialog& main) {
    const QString file = QDir(g_shots).filePath(QStringLiteral("house-standard.txt"));
    std::ofstream(file.toStdString()) << "# the house standard\n281,00020\n016,00001\n283,00035\n";
    g_fileChosen = file;
    std::printf("compare with %s\n", qPrintable(file));
    main.Files().CompareWithFile();
    g_fileChosen.clear();
}

// Processes events for `milliseconds`, or until `done` holds.
void WaitFor(int milliseconds, const std::function<bool()>& done = {}) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds && !(done && done())) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
}

// Against the silent printer: a Receive that gets nothing, then a load that waits for the
// printer's first answer until Stop. The boxes are pictured as they come (see main).
void ShowFaults(zelmor::CMainDialog& main) {
    constexpr int kReceiveButton = 2002, kPathEdit = 1101, kSendStop = 1103;
    auto* tabs = main.itemAs<zelmor::ui::TabControl>(1000);
    tabs->tabBar()->setCurrentIndex(1);
    const qsizetype before = g_messages.size();
    main.MaintenancePage()->ClickItem(kReceiveButton);
    WaitFor(10000, [&] { return g_messages.size() > before; });
    tabs->tabBar()->setCurrentIndex(0);
    const QString image = QDir(g_shots).filePath(QStringLiteral("firmware.bin"));
    std::ofstream(image.toStdString(), std::ios::binary) << std::string(4096, '\x5A');
    main.UploadPage()->itemAs<QLineEdit>(kPathEdit)->setText(image);
    main.UploadPage()->ClickItem(kSendStop);
    // Long enough for the page to count the printer's silence.
    WaitFor(3500);
    Shoot(main, QStringLiteral("firmware-waiting-on-silent-printer"));
    const qsizetype loaded = g_messages.size();
    main.UploadPage()->ClickItem(kSendStop);
    WaitFor(10000, [&] { return g_messages.size() > loaded; });
}

bool g_received = false;

void Operate(zelmor::ui::DialogBase& dialog) {
    using namespace zelmor;
    if (auto* connect = dynamic_cast<CConnectDialog*>(&dialog); connect && g_faults) {
        connect->ClickItem(ui::IDOK);
    } else if (auto* main = dynamic_cast<CMainDialog*>(&dialog); main && g_faults) {
        g_connected = main->Link() != nullptr;
        if (g_connected) {
            ShowFaults(*main);
        }
        main->ClickItem(ui::IDCANCEL);
    } else if (connect != nullptr) {
        constexpr int kComDeviceLine = 7010, kDevicesButton = 7012;
        Shoot(*connect, QStringLiteral("connect-dialog"));
        std::printf("connection dialog: %s chosen, device %s\n",
                    connect->m_settings.portName.c_str(),
                    qPrintable(connect->item(kComDeviceLine)->toolTip()));
        connect->ClickItem(kDevicesButton);
        // Search..., as a technician who does not know the printer's line settings would.
        constexpr int kSearchButton = 7013, kSearchLine = 7014;
        connect->ClickItem(kSearchButton);
        QElapsedTimer searched;
        searched.start();
        while (connect->Searching() && searched.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        std::printf("search: %s\n", qPrintable(connect->ItemText(kSearchLine)));
        Shoot(*connect, QStringLiteral("connect-dialog-search"));
        connect->ClickItem(ui::IDOK);
    } else if (auto* mapping = dynamic_cast<CPortMappingDialog*>(&dialog)) {
        Shoot(*mapping, QStringLiteral("port-devices-dialog"));
        mapping->ClickItem(ui::IDCANCEL);
    } else if (auto* main = dynamic_cast<CMainDialog*>(&dialog)) {
        g_connected = main->Link() != nullptr;
        std::printf("main window: %s\n",
                    g_connected ? "connected to the printer" : "no connection");
        Shoot(*main, QStringLiteral("main-window-firmware"));
        main->itemAs<ui::TabControl>(1000)->tabBar()->setCurrentIndex(1);
        Shoot(*main, QStringLiteral("main-window-customization"));
        g_received = g_connected && ReceiveSettings(*main);
        ShootCategories(*main);
        ShootFileMenu(*main);
        CompareWithFile(*main);
        main->OnSysCommand(CMainDialog::kIdmAboutBox);
        main->ClickItem(ui::IDCANCEL);
    } else if (auto* compare = dynamic_cast<CCompareDialog*>(&dialog)) {
        Shoot(*compare, QStringLiteral("compare-with-file"));
        std::printf("compare: %d settings differ\n", compare->table()->rowCount());
        compare->ClickItem(ui::IDCANCEL);
    } else if (auto* about = dynamic_cast<CAboutDialog*>(&dialog)) {
        Shoot(*about, QStringLiteral("about-box"));
        about->ClickItem(ui::IDOK);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelmorMaintenance"));
    g_faults = argc == 5 && std::string(argv[4]) == "faults";
    if ((argc != 3 && argc != 4 && !g_faults)) {
        std::fprintf(stderr, "usage: zelmor-demo SETTINGS_DIR SHOTS_DIR [PRINTER_LINK [faults]]\n");
        return 2;
    }
    g_shots = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(g_shots);

    auto responders = std::make_shared<zelmor::ui::Responders>();
    // Every box is recorded; each failure (warning or critical) is pictured as it would be shown.
    responders->message = [](QWidget* owner, const zelmor::ui::MessageRequest& request) {
        g_messages.append(request.text);
        std::printf("message box: %s\n", qPrintable(request.text));
        if (request.icon == zelmor::ui::MessageIcon::Warning ||
            request.icon == zelmor::ui::MessageIcon::Critical) {
            const std::unique_ptr<QMessageBox> box = zelmor::ui::MakeMessageBox(owner, request);
            Shoot(*box, QStringLiteral("failure-box-%1").arg(++g_boxes));
        }
        return zelmor::ui::IDOK;
    };
    responders->file = [](QWidget*, zelmor::ui::FileDialogKind, const QString&, const QString&) {
        return g_fileChosen;
    };
    responders->modal = Operate;

    zelmor::CMaintenanceApp app(
        argv[1],
        [](const zelmor::comm::PortDevices& devices) {
            return std::make_unique<zelmor::comm::TermiosDriver>(
                devices, zelmor::comm::SystemDeviceLocking());
        },
        std::make_shared<DemoDevices>(argc >= 4 ? argv[3] : ""), responders);
    app.InitInstance();
    std::printf("settings saved to %s\n", app.settingsPath().c_str());
    if (g_faults) {
        // The failed Receive, pictured, and the message of the load the demo stopped.
        return g_connected && g_boxes == 1 && g_messages.size() == 2 ? 0 : 1;
    }
    // The Receive's closing message is the only one a healthy run shows.
    return g_connected && g_received && g_messages.size() == 1 ? 0 : 1;
}

// The demo operator: runs the real program from its settings folder and plays the user. It
// saves a picture of every window it opens, connects, visits both tabs, every category of the
// customization page and the About box, and closes the program. scripts/demo points the settings at
// the virtual printer first.
//   zelmor-demo SETTINGS_DIR SHOTS_DIR
#include "app/AboutDialog.h"
#include "app/ConnectDialog.h"
#include "app/MainDialog.h"
#include "app/MaintenanceApp.h"
#include "customize/MaintenanceDialog.h"
#include "link/Link.h"
#include "platform/comm/TermiosDriver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTabBar>
#include <cstdio>

namespace {

QString g_shots;
bool g_connected = false;
int g_messages = 0;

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

// Chooses the longest row of every list the page shows, so that a picture shows whether the
// widest text fits.
void ChooseLongestRows(zelmor::CMaintenanceDialog& page) {
    for (int id = 4300; id <= 4324; ++id) {
        auto* list = page.itemAs<QComboBox>(id);
        if (list == nullptr || list->isHidden()) {
            continue;
        }
        // Padding blanks aside: they are the same for every row of a list.
        const auto width = [list](int row) {
            return list->fontMetrics().horizontalAdvance(list->itemText(row).trimmed());
        };
        int longest = 0;
        for (int row = 1; row < list->count(); ++row) {
            if (width(row) > width(longest)) {
                longest = row;
            }
        }
        page.ChooseRow(id, longest);
    }
}

// Chooses each category of the customization page as the user would and saves a picture of it.
void ShootCategories(zelmor::CMainDialog& main) {
    static const char* const kNames[] = {"memory-switch", "interface", "mechanical",
                                         "character",     "presenter", "page-layout"};
    zelmor::CMaintenanceDialog* page = main.MaintenancePage();
    for (int category = 0; category < 6; ++category) {
        page->ChooseRow(2000, category);
        ChooseLongestRows(*page);
        Shoot(main, QStringLiteral("customization-%1-%2").arg(category).arg(kNames[category]));
    }
    page->ChooseRow(2000, 0);
}

void Operate(zelmor::ui::DialogBase& dialog) {
    using namespace zelmor;
    if (auto* connect = dynamic_cast<CConnectDialog*>(&dialog)) {
        Shoot(*connect, QStringLiteral("connect-dialog"));
        std::printf("connection dialog: %s chosen\n", connect->m_settings.portName.c_str());
        connect->ClickItem(ui::IDOK);
    } else if (auto* main = dynamic_cast<CMainDialog*>(&dialog)) {
        g_connected = main->Link() != nullptr;
        std::printf("main window: %s\n",
                    g_connected ? "connected to the printer" : "no connection");
        Shoot(*main, QStringLiteral("main-window-firmware"));
        main->itemAs<ui::TabControl>(1000)->tabBar()->setCurrentIndex(1);
        Shoot(*main, QStringLiteral("main-window-customization"));
        ShootCategories(*main);
        main->OnSysCommand(CMainDialog::kIdmAboutBox);
        main->ClickItem(ui::IDCANCEL);
    } else if (auto* about = dynamic_cast<CAboutDialog*>(&dialog)) {
        Shoot(*about, QStringLiteral("about-box"));
        about->ClickItem(ui::IDOK);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelmorMaintenance"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: zelmor-demo SETTINGS_DIR SHOTS_DIR\n");
        return 2;
    }
    g_shots = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(g_shots);

    zelmor::ui::SetMessageResponder([](QWidget*, const QString& text, zelmor::ui::MessageButtons) {
        ++g_messages;
        std::printf("message box: %s\n", qPrintable(text));
        return zelmor::ui::IDOK;
    });
    zelmor::ui::DialogBase::SetModalHook(Operate);

    zelmor::CMaintenanceApp app(argv[1], [](const zelmor::comm::PortDevices& devices) {
        return std::make_unique<zelmor::comm::TermiosDriver>(devices);
    });
    app.InitInstance();
    std::printf("settings saved to %s\n", app.settingsPath().c_str());
    return g_connected && g_messages == 0 ? 0 : 1;
}

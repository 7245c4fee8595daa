/*
 * Reads the stored connection choice once from the settings file and installs the toolkit's
 * Japanese translation when that is the stored language. It then shows the connect dialog so the
 * user can confirm or change the choice, and runs the main window modally with the result. The
 * port device mapping edited in the connect dialog goes to the main window whatever the dialog's
 * answer, but the connection choice is taken only on OK, and the language always comes from the
 * stored file. The app owns the translator for the whole run and removes it from the application
 * in its destructor.
 */
#include "app/MaintenanceApp.h"

#include "app/ConnectDialog.h"
#include "app/MainDialog.h"
#include "platform/profile/ConnectionSettings.h"
#include "platform/profile/ProfileFile.h"
#include "platform/profile/ProfileSection.h"
#include "platform/trace/Trace.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <utility>

namespace zelmor {

CMaintenanceApp::CMaintenanceApp(std::string executableDir, profile::SettingsLocation settings,
                                 comm::CommDriverFactory makeDriver,
                                 std::shared_ptr<const comm::DeviceSource> devices,
                                 std::shared_ptr<const ui::Responders> responders)
    : m_executableDir(std::move(executableDir)), m_settings(std::move(settings)),
      m_makeDriver(std::move(makeDriver)), m_devices(std::move(devices)),
      m_responders(std::move(responders)) {}

// The settings location comes from profile::LocateSettings for this folder, with an empty second
// argument and the process environment; construction is then done by the main constructor.
CMaintenanceApp::CMaintenanceApp(std::string executableDir, comm::CommDriverFactory makeDriver,
                                 std::shared_ptr<const comm::DeviceSource> devices,
                                 std::shared_ptr<const ui::Responders> responders)
    : CMaintenanceApp(executableDir,
                      profile::LocateSettings(executableDir, {}, profile::ProcessEnvironment()),
                      std::move(makeDriver), std::move(devices), std::move(responders)) {}
CMaintenanceApp::~CMaintenanceApp() {
    // The translator is removed before the unique_ptr frees it, so the application is never left
    // holding a pointer to a destroyed translator.
    if (m_pToolkitTranslator) {
        QCoreApplication::removeTranslator(m_pToolkitTranslator.get());
    }
}

void CMaintenanceApp::TranslateToolkit(Language language) {
    // Returns early on a second call with a translator already installed, so repeated calls never
    // stack translators.
    if (language != Language::Japanese || m_pToolkitTranslator) {
        return; // the toolkit speaks English by itself
    }
    auto translator = std::make_unique<QTranslator>();
    // Loads qtbase_ja from Qt's translations folder; if that fails, the translator is destroyed at
    // the end of this function and only a trace line records it.
    if (translator->load(QStringLiteral("qtbase_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        // The member takes ownership only after installation, so the destructor removes exactly
        // what was installed.
        m_pToolkitTranslator = std::move(translator);
    } else {
        Trace("the toolkit's Japanese translation is not installed: its dialogs stay English\n");
    }
}

bool CMaintenanceApp::InitInstance() {
    // One read for the connection choice and the port devices.
    const profile::ProfileFile settingsFile(m_settings);
    const ConnectionSettings stored = LoadInitialConnect(settingsFile);
    Trace("connection choice read from " + m_settings.ReadPath() + ": \"" + stored.portName +
          "\"\n");
    // Installed before either dialog is built, so the toolkit texts they translate already find
    // the Japanese catalogue.
    TranslateToolkit(stored.language);

    CMainDialog mainWindow(m_makeDriver, m_devices);
    ui::HandResponders(mainWindow, m_responders);
    mainWindow.SetSettingsLocation(m_settings);
    mainWindow.SetProgramDir(m_executableDir);
    // Stays default-constructed unless the connect dialog returns OK, so a Cancel still runs the
    // main window, with default connection settings.
    ConnectionSettings settings;

    {
        CConnectDialog dialog;
        ui::HandResponders(dialog, m_responders);
        dialog.m_settings = stored;
        dialog.m_portDevices = comm::PortDevices::FromProfile(settingsFile);
        dialog.m_deviceSource = m_devices;
        const int result = dialog.DoModal();
        // Handed over before the result is checked: mapping edits made in the dialog survive even
        // a Cancel.
        mainWindow.SetPortDevices(dialog.m_portDevices);
        if (result == ui::IDOK) {
            // The dialog started from the stored choice: both remembered port names are its.
            settings = dialog.m_settings;
        }
    }
    // The dialog's copy of the language is overwritten, so the language always follows the
    // settings file.
    settings.language = stored.language;
    mainWindow.SetSettings(settings);

    mainWindow.DoModal();
    return false;
}

} // namespace zelmor

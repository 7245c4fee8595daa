#include "app/MaintenanceApp.h"

#include "app/ConnectDialog.h"
#include "app/MainDialog.h"
#include "platform/profile/ConnectionSettings.h"
#include "platform/profile/ProfileFile.h"
#include "platform/profile/ProfileSection.h"
#include "platform/trace/Trace.h"

#include <utility>

namespace zelmor {

CMaintenanceApp::CMaintenanceApp(std::string executableDir, comm::CommDriverFactory makeDriver,
                                 std::shared_ptr<const comm::DeviceSource> devices)
    : m_settingsPath(SettingsFilePath(executableDir)), m_makeDriver(std::move(makeDriver)),
      m_devices(std::move(devices)) {}

bool CMaintenanceApp::InitInstance() {
    // One read for the connection choice and the port devices.
    const profile::ProfileFile settingsFile(m_settingsPath);
    const ConnectionSettings stored = LoadInitialConnect(settingsFile);
    Trace("connection choice read from " + m_settingsPath + ": \"" + stored.portName + "\"\n");

    CMainDialog mainWindow(m_makeDriver, m_devices);
    mainWindow.m_strSettingsPath = m_settingsPath;
    mainWindow.m_settings = ConnectionSettings{};

    {
        CConnectDialog dialog;
        dialog.m_settings = stored;
        dialog.m_portDevices = comm::PortDevices::FromProfile(settingsFile);
        dialog.m_deviceSource = m_devices;
        const int result = dialog.DoModal();
        mainWindow.SetPortDevices(dialog.m_portDevices);
        if (result == ui::IDOK) {
            const ConnectionSettings& chosen = dialog.m_settings;
            mainWindow.m_settings.portName = chosen.portName;
            mainWindow.m_settings.baudRate = chosen.baudRate;
            mainWindow.m_settings.parity = chosen.parity;
            mainWindow.m_settings.stopBits = chosen.stopBits;
            mainWindow.m_settings.dataBits = chosen.dataBits;
            mainWindow.m_settings.busyControl = chosen.busyControl;
            mainWindow.m_settings.lptName = chosen.lptName;
            mainWindow.m_settings.comName = chosen.comName;
        }
    }
    mainWindow.m_settings.language = stored.language;

    mainWindow.DoModal();
    return false;
}

} // namespace zelmor

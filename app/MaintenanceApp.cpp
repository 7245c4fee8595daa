#include "app/MaintenanceApp.h"

#include "app/ConnectDialog.h"
#include "app/ConnectionSettings.h"
#include "app/ProfileSection.h"

namespace zelmor {

CMaintenanceApp::CMaintenanceApp(std::string executableDir)
    : m_settingsPath(SettingsFilePath(executableDir)) {}

bool CMaintenanceApp::InitInstance() {
    const ConnectionSettings stored = LoadInitialConnect(m_settingsPath);

    CConnectDialog dialog;
    dialog.m_settings = stored;
    dialog.DoModal();
    return false;
}

} // namespace zelmor

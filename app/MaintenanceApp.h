#pragma once

#include "platform/comm/CommDriverFactory.h"

#include <string>

namespace zelmor {

// The application object: reads the connection choice, lets the user confirm it, and runs the
// main window until the user closes it.
class CMaintenanceApp {
public:
    // `executableDir` is the folder of the running program; the settings file lives there.
    // Every connection of the main window gets its driver from `makeDriver`.
    CMaintenanceApp(std::string executableDir, comm::CommDriverFactory makeDriver);

    // Runs the program once; returns false so that the program ends when the main window does.
    bool InitInstance();

    [[nodiscard]] const std::string& settingsPath() const { return m_settingsPath; }

private:
    std::string m_settingsPath;
    comm::CommDriverFactory m_makeDriver;
};

} // namespace zelmor

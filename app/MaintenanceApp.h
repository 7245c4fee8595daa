#pragma once

#include "platform/comm/CommDriverFactory.h"
#include "platform/comm/DeviceCatalogue.h"

#include <memory>
#include <string>

namespace zelmor {

// The application object: reads the connection choice, lets the user confirm it, and runs the
// main window until the user closes it.
class CMaintenanceApp {
public:
    // `executableDir` is the folder of the running program; the settings file lives there.
    // Every connection of the main window gets its driver from `makeDriver`; the connection
    // dialogs find devices through `devices` (the system's when null).
    CMaintenanceApp(std::string executableDir, comm::CommDriverFactory makeDriver,
                    std::shared_ptr<const comm::DeviceSource> devices = nullptr);

    // Runs the program once; returns false so that the program ends when the main window does.
    bool InitInstance();

    [[nodiscard]] const std::string& settingsPath() const { return m_settingsPath; }

private:
    std::string m_settingsPath;
    comm::CommDriverFactory m_makeDriver;
    std::shared_ptr<const comm::DeviceSource> m_devices;
};

} // namespace zelmor

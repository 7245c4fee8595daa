#pragma once

#include "platform/comm/CommDriverFactory.h"

#include <memory>
#include <string>

class QTranslator;

namespace zelmor {

// The application object: reads the connection choice, lets the user confirm it, and runs the
// main window until the user closes it.
class CMaintenanceApp {
public:
    // `executableDir` is the folder of the running program; the settings file lives there.
    // Every connection of the main window gets its driver from `makeDriver`.
    CMaintenanceApp(std::string executableDir, comm::CommDriverFactory makeDriver);
    ~CMaintenanceApp();
    CMaintenanceApp(const CMaintenanceApp&) = delete;
    CMaintenanceApp& operator=(const CMaintenanceApp&) = delete;

    // Runs the program once; returns false so that the program ends when the main window does.
    bool InitInstance();

    [[nodiscard]] const std::string& settingsPath() const { return m_settingsPath; }

private:
    // The toolkit's own dialogs (file dialogs, the buttons of message boxes) speak the language
    // the settings file asks for; 0 is Japanese.
    void TranslateToolkit(int language);

    std::string m_settingsPath;
    std::unique_ptr<QTranslator> m_pToolkitTranslator;
    comm::CommDriverFactory m_makeDriver;
};

} // namespace zelmor

#pragma once

#include "platform/comm/CommDriverFactory.h"
#include "platform/comm/DeviceCatalogue.h"
#include "platform/profile/SettingsLocation.h"
#include "platform/text/Language.h"

#include <memory>
#include <string>

class QTranslator;

namespace zelmor {
namespace ui {
struct Responders;
}

// The application object: reads the connection choice, lets the user confirm it, and runs the
// main window until the user closes it.
class CMaintenanceApp {
public:
    // `executableDir` is the folder of the running program; the parallel port's library is
    // loaded from there, and the settings file lives where `settings` says. Every connection of
    // the main window gets its driver from `makeDriver`; the connection dialogs find devices
    // through `devices` (the system's when null). `responders` (a test's, the demo's) answer for
    // the person in every window of the run; null leaves every question to the person.
    CMaintenanceApp(std::string executableDir, profile::SettingsLocation settings,
                    comm::CommDriverFactory makeDriver,
                    std::shared_ptr<const comm::DeviceSource> devices = nullptr,
                    std::shared_ptr<const ui::Responders> responders = nullptr);
    // The settings where the program in `executableDir` keeps them by default.
    CMaintenanceApp(std::string executableDir, comm::CommDriverFactory makeDriver,
                    std::shared_ptr<const comm::DeviceSource> devices = nullptr,
                    std::shared_ptr<const ui::Responders> responders = nullptr);
    ~CMaintenanceApp();
    CMaintenanceApp(const CMaintenanceApp&) = delete;
    CMaintenanceApp& operator=(const CMaintenanceApp&) = delete;

    // Runs the program once; returns false so that the program ends when the main window does.
    bool InitInstance();

    // The file that the main window writes at close.
    [[nodiscard]] const std::string& settingsPath() const { return m_settings.path; }

private:
    // The toolkit's own dialogs (file dialogs, the buttons of message boxes) speak the language
    // the settings file asks for; 0 is Japanese.
    void TranslateToolkit(Language language);

    std::unique_ptr<QTranslator> m_pToolkitTranslator;
    std::string m_executableDir;
    profile::SettingsLocation m_settings;
    comm::CommDriverFactory m_makeDriver;
    std::shared_ptr<const comm::DeviceSource> m_devices;
    std::shared_ptr<const ui::Responders> m_responders;
};

} // namespace zelmor

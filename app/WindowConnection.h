#pragma once

#include "app/WindowLinkOwner.h"
#include "link/Session.h"
#include "platform/comm/CommDriverFactory.h"
#include "platform/comm/PortDevices.h"
#include "platform/profile/ConnectionSettings.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QObject;

namespace zelmor {

namespace profile {
class ProfileFile;
}

// The main window's connection to the printer: a link session over a new driver for every
// attempt, the mapping of port names to devices it connects with, the generation that tells
// this link's reports from those an earlier link left in the window's queue, and why the last
// attempt failed. The window shows what it reports and asks it to connect again.
class WindowConnection {
public:
    // The link's reports become events of `window`; every attempt takes a driver from
    // `makeDriver`.
    WindowConnection(QObject* window, comm::CommDriverFactory makeDriver);
    ~WindowConnection();
    WindowConnection(const WindowConnection&) = delete;
    WindowConnection& operator=(const WindowConnection&) = delete;

    // A mapping to connect with in place of the settings file's (given on the command line).
    void ChooseDevices(comm::PortDevices devices) { m_chosen = std::move(devices); }
    // The settings file's mapping, used unless one was chosen.
    void LoadDevices(const profile::ProfileFile& settingsFile);
    // Writes back only what changed since LoadDevices; false when a device path could not be
    // written (a line break).
    [[nodiscard]] bool SaveDevices(profile::ProfileFile& settingsFile) const;
    [[nodiscard]] const comm::PortDevices& Devices() const { return m_devices; }
    void SetDevices(comm::PortDevices devices) { m_devices = std::move(devices); }
    [[nodiscard]] const comm::CommDriverFactory& DriverFactory() const { return m_makeDriver; }

    // Stops any link, makes a new one for `settings` and opens it; true when the printer's
    // port is open. The parallel port's library is loaded from `libraryDir`. Otherwise
    // FailureText says why, in the settings' language (empty without a port chosen).
    bool Connect(const ConnectionSettings& settings, const std::string& libraryDir);
    // Stops the link; its port closes.
    void Drop();

    [[nodiscard]] link::CLink* Link() const { return m_session ? &m_session->Link() : nullptr; }
    // The generation of the current link's reports.
    [[nodiscard]] std::uint32_t Generation() const { return m_generation; }
    [[nodiscard]] const QString& FailureText() const { return m_failure; }

private:
    comm::CommDriverFactory m_makeDriver;
    WindowLinkOwner m_owner;
    // Advanced for every new link; reports marked with another generation are dropped.
    std::uint32_t m_generation = 0;
    std::unique_ptr<link::Session> m_session;
    // The mapping in use, as the settings file had it at start, and one chosen instead.
    comm::PortDevices m_devices;
    comm::PortDevices m_stored;
    std::optional<comm::PortDevices> m_chosen;
    QString m_failure;
};

} // namespace zelmor

/*
 * Runs the window's link sessions and the port-to-device mapping they connect with. Connect always
 * drops the old session, advances the generation on the owner, then builds a session over a fresh
 * driver from the factory and opens it. A failed open leaves no session and, when a port was
 * named, a translated failure text. LoadDevices keeps the file's mapping apart from the one in
 * use, so SaveDevices can write back only the differences.
 */
#include "app/WindowConnection.h"

#include "platform/comm/OpenFailure.h"

#include <filesystem>

namespace zelmor {

WindowConnection::WindowConnection(QObject* window, comm::CommDriverFactory makeDriver)
    : m_makeDriver(std::move(makeDriver)), m_owner(window) {}

WindowConnection::~WindowConnection() {
    Drop();
}

void WindowConnection::LoadDevices(const profile::ProfileFile& settingsFile) {
    m_stored = comm::PortDevices::FromProfile(settingsFile);
    // A chosen mapping replaces the file's for use, while m_stored keeps the file's as the base
    // that SaveDevices compares against.
    m_devices = m_chosen.value_or(m_stored);
}

bool WindowConnection::SaveDevices(profile::ProfileFile& settingsFile) const {
    return m_devices.WriteChanges(m_stored, settingsFile);
}

bool WindowConnection::Connect(const ConnectionSettings& settings, const std::string& libraryDir) {
    // Dropping first stops the old worker, so the generation changes only while no worker posts
    // reports.
    Drop();
    // Reports that the previous link left in the queue are not this link's.
    m_owner.SetGeneration(++m_generation);
    m_session = std::make_unique<link::Session>(
        m_makeDriver(m_devices), std::filesystem::path(libraryDir), m_devices, &m_owner);
    // Cleared before opening, so a success leaves no stale text from an earlier failure.
    m_failure.clear();
    const std::optional<comm::OpenFailure> failure = m_session->Open(settings);
    if (!failure) {
        return true;
    }
    // Without a port chosen there is no cause to tell.
    if (const std::string& port = settings.portName; !port.empty()) {
        m_failure = QString::fromStdString(
            comm::PortFailureText(port, *failure, IsParallelPortName(port), settings.language));
    }
    // A session that failed to open is dropped, so Link() returns null after a failure.
    Drop();
    return false;
}

void WindowConnection::Drop() {
    if (m_session) {
        m_session->Stop();
        m_session.reset();
    }
}

} // namespace zelmor

#include "link/Session.h"

#include "link/OpenConnection.h"

namespace zelmor::link {

Session::Session(std::unique_ptr<comm::CommDriver> serialDriver,
                 const std::filesystem::path& libraryDir, comm::PortDevices devices,
                 LinkOwner* owner)
    : m_devices(std::move(devices)),
      m_link(MakeLink(std::move(serialDriver), libraryDir, m_devices, owner)) {}

Session::~Session() {
    Stop();
}

std::optional<comm::OpenFailure> Session::Open(const ConnectionSettings& settings) {
    return OpenConnection(*m_link, settings, m_devices);
}

bool Session::Drain(std::chrono::milliseconds limit) {
    // A parallel port hands each byte over with its own handshake: once written, it has left.
    if (m_link->GetPortKind() == PortKind::Parallel) {
        return true;
    }
    return m_link->SerialPort().Drain(limit);
}

void Session::Stop() {
    m_link->Stop();
}

} // namespace zelmor::link

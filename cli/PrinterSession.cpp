#include "cli/PrinterSession.h"

#include "link/OpenConnection.h"
#include "platform/comm/TermiosDriver.h"

namespace zelmor::cli {

PrinterSession::PrinterSession(Connection connection, ReportQueue& reports,
                               const std::string& libraryDir)
    : m_connection(std::move(connection)), m_reports(reports),
      m_link(link::MakeLink(
          std::make_unique<comm::TermiosDriver>(m_connection.devices, comm::SystemDeviceLocking()),
          libraryDir, m_connection.devices, &m_reports)) {}

PrinterSession::~PrinterSession() {
    Stop();
}

bool PrinterSession::Open() {
    const std::optional<comm::OpenFailure> failure =
        link::OpenConnection(*m_link, m_connection.settings, m_connection.devices);
    m_failure = failure.value_or(comm::OpenFailure{});
    return !failure;
}

bool PrinterSession::Drain() {
    // A parallel port hands each byte over with its own handshake: once written, it has left.
    if (m_link->GetPortKind() == link::PortKind::Parallel) {
        return true;
    }
    return m_link->SerialPort().Drain(kDrainLimit);
}

void PrinterSession::Stop() {
    m_link->Stop();
}

} // namespace zelmor::cli

/*
 * Wraps a link session whose driver is a termios driver built from the connection's devices with
 * system device locking, so a command can open, drain and stop the port.
 */
#include "cli/PrinterSession.h"

#include "platform/comm/TermiosDriver.h"

namespace zelmor::cli {

// m_session reads m_connection.devices, so m_connection must stay declared before m_session in the
// class.
PrinterSession::PrinterSession(Connection connection, ReportQueue& reports,
                               const std::string& libraryDir)
    : m_connection(std::move(connection)), m_reports(reports),
      m_session(
          std::make_unique<comm::TermiosDriver>(m_connection.devices, comm::SystemDeviceLocking()),
          libraryDir, m_connection.devices, &m_reports) {}

PrinterSession::~PrinterSession() {
    Stop();
}

bool PrinterSession::Open() {
    const std::optional<comm::OpenFailure> failure = m_session.Open(m_connection.settings);
    m_failure = failure.value_or(comm::OpenFailure{});
    return !failure;
}

bool PrinterSession::Drain() {
    return m_session.Drain(kDrainLimit);
}

void PrinterSession::Stop() {
    m_session.Stop();
}

} // namespace zelmor::cli

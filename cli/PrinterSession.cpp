#include "cli/PrinterSession.h"

#include "link/OpenConnection.h"
#include "link/ParallelPort.h"
#include "platform/comm/TermiosDriver.h"

namespace zelmor::cli {

PrinterSession::PrinterSession(Connection connection, ReportQueue& reports,
                               const std::string& libraryDir)
    : m_connection(std::move(connection)), m_reports(reports) {
    m_link =
        std::make_unique<link::CLink>(std::make_unique<comm::TermiosDriver>(m_connection.devices),
                                      std::make_unique<link::CParallelPort>(
                                          link::CWinIoLibrary(libraryDir), m_connection.devices));
    m_link->SetOwner(&m_reports);
}

PrinterSession::~PrinterSession() {
    Stop();
}

bool PrinterSession::Open() {
    if (link::OpenConnection(*m_link, m_connection.settings)) {
        m_failure = {};
        return true;
    }
    m_failure = link::ConnectionFailure(*m_link, m_connection.settings);
    if (m_failure.devicePath.empty()) {
        m_failure.devicePath = m_connection.devicePath;
    }
    m_link->Stop();
    return false;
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

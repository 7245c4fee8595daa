#include "cli/PrinterSession.h"

#include "link/OpenConnection.h"
#include "link/ParallelPort.h"
#include "platform/comm/TermiosDriver.h"

namespace zelmor::cli {

PrinterSession::PrinterSession(Connection connection, ReportQueue& reports,
                               const std::string& libraryDir)
    : m_connection(std::move(connection)), m_reports(reports) {
    auto driver =
        std::make_unique<comm::TermiosDriver>(m_connection.devices, comm::SystemDeviceLocking());
    m_driver = driver.get();
    m_link = std::make_unique<link::CLink>(
        std::move(driver), std::make_unique<link::CParallelPort>(link::CWinIoLibrary(libraryDir),
                                                                 m_connection.devices));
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
    m_failure = IsParallelPortName(m_connection.settings.portName)
                    ? m_link->ParallelPort().LastOpenFailure()
                    : m_driver->LastOpenFailure();
    if (m_failure.cause == comm::OpenCause::None &&
        IsSerialPortName(m_connection.settings.portName)) {
        // The device opened: it refused the line settings, or took them and dropped one.
        m_failure.cause = comm::OpenCause::LineSettings;
        m_failure.setting = m_link->SerialPort().RefusedSetting();
    }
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

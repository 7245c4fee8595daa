#pragma once

#include "cli/ConnectionOptions.h"
#include "cli/ReportQueue.h"
#include "link/Link.h"
#include "link/Session.h"
#include "platform/comm/OpenFailure.h"

#include <chrono>
#include <memory>

namespace zelmor::cli {

// One printer command's connection (the session the window opens too), reporting into
// `reports`, stopped when it ends.
class PrinterSession {
public:
    // How long a command waits for written bytes to leave the port before it closes.
    static constexpr std::chrono::seconds kDrainLimit{10};

    // A parallel port loads its library from `libraryDir` and finds its device through the
    // connection's port devices.
    PrinterSession(Connection connection, ReportQueue& reports, const std::string& libraryDir);
    ~PrinterSession();
    PrinterSession(const PrinterSession&) = delete;
    PrinterSession& operator=(const PrinterSession&) = delete;

    // Opens the port and starts the link; false when it could not (see Failure).
    [[nodiscard]] bool Open();

    // Why Open failed.
    [[nodiscard]] const comm::OpenFailure& Failure() const { return m_failure; }

    // Waits until what was written has left the port; false when it did not in time.
    [[nodiscard]] bool Drain();

    // Ends the worker; the port closes with the session.
    void Stop();

    [[nodiscard]] link::CLink& Link() { return m_session.Link(); }
    [[nodiscard]] ReportQueue& Reports() { return m_reports; }
    [[nodiscard]] const Connection& GetConnection() const { return m_connection; }

private:
    Connection m_connection;
    ReportQueue& m_reports;
    link::Session m_session;
    comm::OpenFailure m_failure;
};

} // namespace zelmor::cli

#pragma once

#include "sim/PrinterEngine.h"

#include <functional>
#include <string>
#include <string_view>

namespace zelmor::sim {

// Results of the host's operations.
enum class HostResult {
    Ready,      // Open: the device exists and the printer listens on it
    Stopped,    // Run: ended by RequestStop (a signal, or the owner)
    HungUp,     // Run: the hang-up switch closed the line
    OpenFailed, // Open: no pseudo-terminal could be made or set up
    LinkFailed, // Open: the symlink could not be made (something else has that name)
    IoFailed,   // Run: the pseudo-terminal failed; the line is closed
};

// Puts a PrinterEngine on a pseudo-terminal: the engine reads and answers on the master side,
// the maintenance tool (or any other program) opens the slave device as its serial port.
// The host keeps a slave descriptor of its own, so the tool may close the device and open it
// again at any time without the printer noticing.
class PtyHost {
public:
    using LogSink = std::function<void(std::string_view)>;

    PtyHost(PrinterEngine& engine, LogSink log);
    ~PtyHost();
    PtyHost(const PtyHost&) = delete;
    PtyHost& operator=(const PtyHost&) = delete;

    // Makes the pseudo-terminal in raw mode and, when linkPath is not empty, a symlink to it there
    // (replacing an older symlink, never another kind of file). Ready or OpenFailed/LinkFailed.
    [[nodiscard]] HostResult Open(const std::string& linkPath);

    // The slave device, for example "/dev/pts/3"; empty before Open.
    [[nodiscard]] const std::string& DevicePath() const { return m_devicePath; }

    // Moves bytes between the line and the engine until RequestStop, the hang-up switch or a
    // failure; then closes the line and removes the symlink. Stopped, HungUp or IoFailed.
    [[nodiscard]] HostResult Run();

    // Ends Run soon; callable from any thread and from a signal handler.
    void RequestStop();

    // The descriptor RequestStop writes to, for a signal handler that cannot reach the object.
    [[nodiscard]] int StopDescriptor() const { return m_stopWrite; }

private:
    void CloseLine();
    void WaitUntilRead();
    [[nodiscard]] bool StopRequested() const;

    PrinterEngine& m_engine;
    LogSink m_log;
    int m_master = -1;
    int m_slave = -1;
    int m_stopRead = -1;
    int m_stopWrite = -1;
    int m_stopPipeError = 0; // the errno of the stop pipe that could not be made
    std::string m_devicePath;
    std::string m_linkPath;
};

} // namespace zelmor::sim

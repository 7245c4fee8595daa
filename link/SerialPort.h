#pragma once

#include "platform/comm/CommDriver.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zelmor::link {

// Line settings handed to CSerialPort::SetParams. Zero in any field keeps the port's value.
struct SerialParams {
    std::uint32_t baud = 0;    // bits per second from the speed table, 0 keeps
    std::int32_t parity = 0;   // 0 keep, 1 odd, 2 even, 3 none
    std::uint8_t byteSize = 0; // 1..8 data bits, 0 keeps
    std::uint8_t stopBits = 0; // 0 keep, 1 one, 2 two, 15 one and a half
};

// The three kinds of flow control, numbered as the connection settings store them. Any other
// value names no kind.
enum class FlowKind : int { XonXoff = 1, DtrDsr = 2, RtsCts = 3 };

// One serial port of a communications driver. The port checks the driver's capabilities before
// it changes a setting and never blocks on a read.
//
// Threads: Open and SetParams run before the worker does; EnableFlow, DisableFlow and IsFlowOn
// run on the owner's thread while the worker reads and writes; CancelIo from any thread.
class CSerialPort {
public:
    // Open results.
    static constexpr int kOpenOk = 0;
    static constexpr int kOpenFailed = -1;        // bad name, already open, or device not opened
    static constexpr int kOpenNoProperties = -2;  // the driver's capabilities could not be read
    static constexpr int kOpenQueuesRefused = -3; // the queue sizes were refused
    static constexpr int kOpenPurgeRefused = -4;  // the purge was refused

    // SetParams results.
    static constexpr int kParamsOk = 0;
    static constexpr int kParamsOutOfRange = -1;  // a value outside its table
    static constexpr int kParamsDeviceError = -2; // settings could not be read or written
    static constexpr int kParamsNoBaud = -3;      // the speed cannot be set on this port
    static constexpr int kParamsNoParity = -4;    // the parity cannot be set
    static constexpr int kParamsNoDataBits = -5;  // the data bits cannot be set
    static constexpr int kParamsNoStopBits = -6;  // the stop bits cannot be set
    static constexpr int kParamsNotTaken = -7;    // the device dropped one (RefusedSetting)

    // EnableFlow and DisableFlow results.
    static constexpr int kFlowOk = 0;
    static constexpr int kFlowNotReadable = -1; // the settings could not be read
    static constexpr int kFlowNoXonXoff = -2;   // no XON/XOFF, or the settings not written
    static constexpr int kFlowWriteFailed = -2; // same code: the settings could not be written
    static constexpr int kFlowNoDtrDsr = -3;    // DTR/DSR asked for, the driver has none
    static constexpr int kFlowNoRtsCts = -4;    // RTS/CTS needed, the driver has none
    static constexpr int kFlowNotTaken = -5;    // the device dropped it (RefusedSetting)

    static constexpr std::uint32_t kQueueBytes = 16384;

    // A closed port over `driver`.
    explicit CSerialPort(std::unique_ptr<comm::CommDriver> driver);
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens "COM<digit 1-9>..." and prepares its queues; see the kOpen* codes. A failure after
    // the device opened leaves it open until Close.
    [[nodiscard]] int Open(const std::string& portName);

    // Applies speed, parity, data bits and stop bits and reads them back; see the kParams*
    // codes.
    [[nodiscard]] int SetParams(const SerialParams& params);

    // Switch one kind of flow control and read the settings back; see the kFlow* codes.
    [[nodiscard]] int EnableFlow(FlowKind kind);
    [[nodiscard]] int DisableFlow(FlowKind kind);

    // A setting that the device took without error but did not hold when read back ("parity
    // even"): the one SetParams found, or else the last one EnableFlow or DisableFlow found
    // since. Empty when none was found; SetParams starts afresh. Kept after Close.
    [[nodiscard]] const std::string& RefusedSetting() const { return m_refused; }

    // Why the last Open or SetParams failed: the driver's cause of a device that did not open,
    // a name that is no port, the error of a step after the open, or the line settings the
    // device refused or dropped. Cause None after a success, and where nothing tells more.
    [[nodiscard]] const comm::OpenFailure& LastOpenFailure() const { return m_openFailure; }

    // Whether `kind` counts as on. The test is cumulative: RTS/CTS on makes DTR/DSR count as on,
    // and DTR/DSR on makes XON/XOFF count as on. False when the settings cannot be read.
    [[nodiscard]] bool IsFlowOn(FlowKind kind);

    // Reads exactly `count` bytes when that many wait, else none; never waits. False only when
    // the driver reported an error.
    [[nodiscard]] bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got);

    // Writes `count` bytes under the write lock. True when all went out without error.
    [[nodiscard]] bool Write(const std::uint8_t* buffer, std::size_t count, std::size_t& written);

    // Waits up to `limit` until the bytes written so far have left the port (Close drops what
    // is still queued). False when the time ran out, the port failed or is not open.
    [[nodiscard]] bool Drain(std::chrono::milliseconds limit);

    // True while written bytes still wait in the open port to be sent (the error-clearing
    // call's output count); false when none wait, the port cannot tell or is not open.
    [[nodiscard]] bool OutputWaiting();

    // Waits for input (when `forInput`), a Wake, CancelIo or the end of `timeout`; see
    // CommDriver::Wait. Failed while closed.
    [[nodiscard]] comm::CommDriver::WaitResult
    Wait(bool forInput, std::optional<std::chrono::nanoseconds> timeout);

    // Ends the current or next Wait; any thread.
    void Wake();

    // Ends a write held by flow control and fails later ones, and every wait; for shutting down.
    void CancelIo();

    // Purges and releases the port; harmless when closed.
    void Close();

    [[nodiscard]] bool IsOpen() const { return m_open; }

    // How long one character takes on the line with the settings last applied (start bit, data
    // bits, parity, stop bits at the speed); zero before SetParams succeeded.
    [[nodiscard]] std::chrono::nanoseconds CharacterTime() const {
        return std::chrono::nanoseconds(m_characterTimeNs.load());
    }

    // The capabilities read at open; null while closed or when they could not be read.
    [[nodiscard]] const comm::CommProperties* Properties() const { return m_properties.get(); }

    // Error flags of the last error-clearing call after a failure.
    [[nodiscard]] std::uint32_t LastErrors() const { return m_lastErrors.load(); }

private:
    void ClearErrorState();
    [[nodiscard]] bool HasCapability(std::uint32_t pcfBit) const;
    [[nodiscard]] int ChangeFlow(FlowKind kind, bool on);
    // How writing the settings and reading them back ended.
    enum class Written {
        Held,    // the device holds them
        Failed,  // they could not be written or read back
        Dropped, // the device took them without error but dropped one (named in m_refused)
    };
    // Writes m_dcb and reads it back.
    [[nodiscard]] Written WriteAndCheck();
    [[nodiscard]] int ApplyParams(const SerialParams& params);
    // Notes the error of the driver call that just failed as the cause of the failed open.
    void NoteStepFailure();

    std::atomic<std::uint32_t> m_lastErrors{0};
    std::atomic<std::uint32_t> m_inQueue{0};
    std::atomic<std::uint32_t> m_outQueue{0};
    std::atomic<std::int64_t> m_characterTimeNs{0};
    std::unique_ptr<comm::CommDriver> m_driver;
    bool m_open = false;
    std::unique_ptr<comm::CommProperties> m_properties;
    comm::DeviceControl m_dcb;
    std::string m_refused;
    comm::OpenFailure m_openFailure;
    std::mutex m_writeLock;
};

} // namespace zelmor::link

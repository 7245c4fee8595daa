#pragma once

#include "platform/comm/CommDriver.h"
#include "platform/comm/DeviceLock.h"
#include "platform/comm/OpenFailure.h"
#include "platform/comm/PortDevices.h"

#include <atomic>
#include <mutex>
#include <termios.h>

namespace zelmor::comm {

// Fills the fields of `control` that `settings` holds (speed, data bits, parity, stop bits, the
// flow control termios knows, XON/XOFF characters) and leaves the others. A speed that differs
// between the two directions is none (0): the line does not run at either.
void ReadTermiosSettings(const termios& settings, DeviceControl& control);

// CommDriver over a POSIX terminal device.
//
// Open maps the port name through PortDevices and opens the device non-blocking and
// exclusively, in raw mode with the line format it had; Close puts back the settings the open
// found. Exclusive as every serial program of the system sees it: the UUCP lock file (when
// `locking` names its folder), the advisory lock that root too respects, and TIOCEXCL. A device
// that another process has open even without any lock is refused too, since that process would
// take the printer's answers; the failure names the holders (OpenFailure::holders). Capabilities
// are the real ones: the speeds termios has, XON/XOFF everywhere, and DTR/DSR and RTS/CTS only on
// devices that answer the modem-line ioctls (a pseudo-terminal does not). termios has no DTR/DSR
// flow control, so it is emulated: with fOutxDsrFlow set, a write waits while DSR is low; DTR stays
// asserted unless fDtrControl disables it. termios couples both directions of RTS/CTS in
// CRTSCTS, which follows fRtsControl. A pseudo-terminal accepts any line format but always
// carries eight data bits without parity; GetState reads what the device holds, so a caller
// that reads back sees what it did not take.
//
// The kernel sizes a terminal's queues itself: a line-discipline buffer of 4 KiB and up to 64 KiB
// more that the tty layer holds before it drops input; a write waits while the output buffer is
// full and loses nothing. SetQueueSizes therefore changes nothing and is true for a receive queue
// of up to 64 KiB and any transmit queue.
class TermiosDriver final : public CommDriver {
public:
    explicit TermiosDriver(PortDevices devices, DeviceLocking locking = {});
    ~TermiosDriver() override;
    TermiosDriver(const TermiosDriver&) = delete;
    TermiosDriver& operator=(const TermiosDriver&) = delete;

    [[nodiscard]] bool Open(const std::string& portName) override;
    [[nodiscard]] bool GetProperties(CommProperties& properties) override;
    [[nodiscard]] bool SetQueueSizes(std::uint32_t inBytes, std::uint32_t outBytes) override;
    [[nodiscard]] bool Purge() override;
    [[nodiscard]] bool GetState(DeviceControl& control) override;
    [[nodiscard]] bool SetState(const DeviceControl& control) override;
    [[nodiscard]] bool ClearErrors(std::uint32_t& errors, CommStatus& status) override;
    [[nodiscard]] bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override;
    [[nodiscard]] bool Write(const std::uint8_t* buffer, std::size_t count,
                             std::size_t& written) override;
    [[nodiscard]] WaitResult Wait(bool forInput,
                                  std::optional<std::chrono::nanoseconds> timeout) override;
    void Wake() override;
    [[nodiscard]] bool Drain(std::chrono::milliseconds limit) override;
    void CancelIo() override;
    void Close() override;

    // The device path of the open port; empty while closed.
    [[nodiscard]] const std::string& DevicePath() const { return m_devicePath; }

    // Why the last Open failed; cause None after a successful one.
    [[nodiscard]] OpenFailure LastOpenFailure() const override { return m_openFailure; }

private:
    // Waits up to `timeoutMs` (-1: no limit) for CancelIo and, with `device`, for the device
    // to take bytes; false when cancelled or the device failed.
    [[nodiscard]] bool WaitForEvent(bool device, int timeoutMs);

    PortDevices m_devices;
    DeviceLocking m_locking;
    UucpLock m_uucpLock;
    std::string m_devicePath;
    OpenFailure m_openFailure;
    int m_fd = -1;
    termios m_original{}; // the device's settings as the open found them
    int m_cancelFd = -1;  // eventfd, readable once CancelIo was called
    int m_wakeFd = -1;    // eventfd, readable while a Wake waits to be taken
    int m_eventError = 0; // why an eventfd could not be made (no descriptor left)
    bool m_modemLines = false;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_waitForDsr{false};

    // The fields of DeviceControl that termios cannot hold, as last set.
    std::mutex m_shadowLock;
    DeviceControl m_shadow;
};

} // namespace zelmor::comm

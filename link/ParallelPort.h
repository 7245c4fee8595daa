#pragma once

#include "link/Clock.h"
#include "link/Timeout.h"
#include "link/WinIoLibrary.h"
#include "platform/comm/OpenFailure.h"
#include "platform/comm/PortDevices.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zelmor::link {

// A PC parallel port (LPT1..LPT3) driven through its three registers by the WinIo library: bytes
// go out with the BUSY line and the strobe, and come in by a handshake on the ACK and auto-feed
// lines with the data lines switched to input.
//
// Every wait polls the status register and ends after ten seconds without progress (on the
// clock handed in), or at once after CancelIo. Between two unsuccessful polls the port pauses
// briefly, so that a printer that stays busy does not keep a processor busy for ten seconds.
//
// Threads: Open and destruction run while the link's worker does not; Write and Read on the
// worker; CancelIo from any thread.
class CParallelPort {
public:
    static constexpr int kOpenOk = 0;
    static constexpr int kOpenFailed = -1;

    // Register bits.
    static constexpr std::uint8_t kStatusNotBusy = 0x80; // status bit 7
    static constexpr std::uint8_t kStatusAckHigh = 0x40; // status bit 6; clear while offering
    static constexpr std::uint8_t kControlStrobe = 0x01;
    static constexpr std::uint8_t kControlAutoFeed = 0x02; // the PC's acknowledge when reading
    static constexpr std::uint8_t kControlWrite = 0x0C;    // select-in and initialise
    static constexpr std::uint8_t kControlRead = 0x2C;     // the same with the data lines as input

    // How long a byte may wait for the printer, and a handshake for its ACK, in tenths.
    static constexpr std::uint32_t kWaitTenths = 100;
    // The settling time before the library is initialised.
    static constexpr std::chrono::milliseconds kOpenSettle{100};
    // The pause after each unsuccessful poll.
    static constexpr std::chrono::microseconds kPollPause{50};

    // How the port waits: the program sleeps; tests move their clock instead.
    using Pause = std::function<void(std::chrono::nanoseconds)>;

    // A closed port over `library`. `devices` names the device of each LPT port for a library
    // that accepts one; `clock` times the waits (the steady clock when null); `pause` sleeps
    // (a real sleep when empty).
    explicit CParallelPort(CWinIoLibrary library, comm::PortDevices devices = {},
                           std::shared_ptr<const Clock> clock = nullptr, Pause pause = {});
    ~CParallelPort();
    CParallelPort(const CParallelPort&) = delete;
    CParallelPort& operator=(const CParallelPort&) = delete;

    // Opens "LPT1", "LPT2" or "LPT3" (the fourth character counts): kOpenOk, or kOpenFailed for
    // a port already open, an incomplete library, another name, or a library that could not
    // claim the port. The cause of a failure goes to the trace output.
    [[nodiscard]] int Open(const std::string& portName);

    // Writes `count` bytes, each waiting up to ten seconds for the printer to stop being busy.
    // True when all were written; `written` counts those that were.
    [[nodiscard]] bool Write(const std::uint8_t* buffer, std::size_t count, std::size_t& written);

    // Reads `count` bytes, each waiting up to ten seconds to be offered and ten more for its
    // handshake. True when all were read; `got` counts those that were. A silent printer fails
    // the read: there is no empty result. While no byte is offered, a `keepWaiting` that
    // returns false also ends the read (false); a handshake under way is always completed.
    [[nodiscard]] bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got,
                            const std::function<bool()>& keepWaiting = {});

    // Ends a wait under way and fails every later Write and Read; for shutting down.
    void CancelIo() { m_cancelled = true; }

    // Gives the library's port access back when the open succeeded.
    void Close();

    [[nodiscard]] bool IsOpen() const { return m_openResult != 0; }
    // Why the last Open failed: the library missing or the port not claimable (cause None for
    // a port already open or a name that is no parallel port).
    [[nodiscard]] const comm::OpenFailure& LastOpenFailure() const { return m_openFailure; }
    [[nodiscard]] std::uint16_t BaseAddress() const { return m_baseAddress; }

    // The base address for a port name, or 0 for a name that is no parallel port.
    [[nodiscard]] static std::uint16_t BaseAddressFor(const std::string& portName);

private:
    enum class ReadResult { Read, NotOffered, NoAcknowledge };

    [[nodiscard]] std::uint8_t GetRegister(std::uint16_t offset) const;
    void SetRegister(std::uint16_t offset, std::uint8_t value) const;
    [[nodiscard]] bool TryWriteByte(std::uint8_t byte);
    [[nodiscard]] ReadResult TryReadByte(std::uint8_t& byte);

    CWinIoLibrary m_library;
    comm::PortDevices m_devices;
    Pause m_pause;
    std::uint32_t m_openResult = 0;
    std::uint16_t m_baseAddress = 0;
    comm::OpenFailure m_openFailure;
    std::atomic<bool> m_cancelled{false};
    // Read waits for a byte and, inside that wait, for its ACK: one deadline each, since a
    // deadline fires only once and the inner wait would use it up.
    CTimeout m_byteTimer;
    CTimeout m_ackTimer;
};

} // namespace zelmor::link

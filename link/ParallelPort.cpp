/*
 * Drives an LPT port's data, status and control registers through the function pointers of a
 * CWinIoLibrary, each at the port's base address plus a register offset. Open checks the library,
 * maps the name to a base, lets the port settle, passes the device name to the library where it
 * can take one, and keeps initialise's result. A nonzero result is what marks the port open for
 * Write, Read and Close. Write and Read loop over single-byte attempts, re-arming m_byteTimer
 * after each byte that goes through and pausing between failed polls. m_cancelled can be set from
 * any thread and ends each loop at its next check.
 */
#include "link/ParallelPort.h"

#include "platform/trace/Trace.h"

#include <cstdio>
#include <thread>

namespace zelmor::link {
namespace {

constexpr std::uint16_t kDataRegister = 0;
constexpr std::uint16_t kStatusRegister = 1;
constexpr std::uint16_t kControlRegister = 2;
// InitializeWinIo's value for an access granted without the port's reset.
constexpr std::uint32_t kOpenedUnreset = 0xFFFFFFFF;

// Formats an address for the trace in uppercase hex without a prefix, so 0x378 gives "378"; eight
// characters hold four digits and the terminator.
std::string Hex(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

} // namespace

CParallelPort::CParallelPort(CWinIoLibrary library, comm::PortDevices devices,
                             std::shared_ptr<const Clock> clock, Pause pause)
    : m_library(std::move(library)), m_devices(std::move(devices)), m_pause(std::move(pause)),
      m_byteTimer(clock), m_ackTimer(clock) {
    // An empty pause becomes a real sleep, so every later m_pause call has a target; the clock
    // goes to both timers as given, null included.
    if (!m_pause) {
        m_pause = [](std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); };
    }
}

// On a port never opened, Close only resets the fields: shutdown runs only after a nonzero
// initialise result.
CParallelPort::~CParallelPort() {
    Close();
}

std::uint16_t CParallelPort::BaseAddressFor(const std::string& portName) {
    // Only the fourth character selects the base, so "LPT1:" maps like "LPT1"; a shorter name, or
    // one not starting with "LPT", gives 0.
    if (portName.size() < 4 || portName.compare(0, 3, "LPT") != 0) {
        return 0;
    }
    switch (portName[3]) {
    case '1':
        return 0x378;
    case '2':
        return 0x278;
    case '3':
        return 0x3BC;
    default:
        return 0;
    }
}

int CParallelPort::Open(const std::string& portName) {
    // Returns before m_openFailure is cleared, so a second Open leaves the library and the
    // previous failure untouched.
    if (m_openResult != 0) {
        Trace("parallel port " + portName + ": already open\n");
        return kOpenFailed;
    }
    // Cleared so that a name that is no LPT port leaves cause None; only the library and claim
    // failures below fill it in.
    m_openFailure = comm::OpenFailure{};
    if (!m_library.IsComplete()) {
        Trace("parallel port " + portName + ": " + m_library.Problem() + "\n");
        m_openFailure.cause = comm::OpenCause::WinIoMissing;
        m_openFailure.detail = m_library.Problem();
        return kOpenFailed;
    }
    const std::uint16_t base = BaseAddressFor(portName);
    if (base == 0) {
        Trace("parallel port \"" + portName + "\": not a name LPT1 to LPT3\n");
        return kOpenFailed;
    }
    m_pause(kOpenSettle);
    // The device is looked up by the first four characters, the same part of the name that
    // BaseAddressFor reads.
    const std::string device = m_devices.DeviceFor(portName.substr(0, 4));
    if (m_library.selectPort != nullptr) {
        static_cast<void>(m_library.selectPort(base, device.c_str()));
    }
    // initialise's return value is the open flag. 0 means the claim failed. Any other value opens
    // the port, and kOpenedUnreset also skips the control-line release below.
    m_openResult = m_library.initialize();
    if (m_openResult == 0) {
        const char* cause = m_library.getError != nullptr ? m_library.getError() : nullptr;
        m_openFailure.cause = comm::OpenCause::ParallelNotClaimable;
        m_openFailure.devicePath = device;
        m_openFailure.detail = cause != nullptr ? cause : "";
        Trace("parallel port " + portName + " at " + Hex(base) + " (" + device +
              ") could not be claimed" + (cause != nullptr ? std::string(": ") + cause : "") +
              "\n");
        return kOpenFailed;
    }
    // The base is kept only after a successful claim, because GetRegister and SetRegister add
    // their offsets to it.
    m_baseAddress = base;
    if (m_openResult != kOpenedUnreset) {
        // The auto-feed line is the PC's acknowledge: it must start released.
        SetRegister(kControlRegister, GetRegister(kControlRegister) & ~kControlAutoFeed);
    }
    return kOpenOk;
}

void CParallelPort::Close() {
    if (m_openResult != 0) {
        m_library.shutdown();
    }
    m_openResult = 0;
    m_baseAddress = 0;
}

std::uint8_t CParallelPort::GetRegister(std::uint16_t offset) const {
    // A failed read leaves 0: the printer then looks busy and offering, and the wait fails
    // after its ten seconds rather than pretending success.
    std::uint32_t value = 0;
    static_cast<void>(
        m_library.getPortVal(static_cast<std::uint16_t>(m_baseAddress + offset), &value, 1));
    return static_cast<std::uint8_t>(value & 0xFF);
}

void CParallelPort::SetRegister(std::uint16_t offset, std::uint8_t value) const {
    static_cast<void>(
        m_library.setPortVal(static_cast<std::uint16_t>(m_baseAddress + offset), value, 1));
}

bool CParallelPort::TryWriteByte(std::uint8_t byte) {
    // While the printer is busy the lines are left untouched, so Write can try the same byte
    // again.
    if ((GetRegister(kStatusRegister) & kStatusNotBusy) == 0) {
        return false;
    }
    SetRegister(kControlRegister, kControlWrite);
    SetRegister(kDataRegister, byte);
    // The pulse lasts as long as one register write.
    const std::uint8_t control = GetRegister(kControlRegister) | kControlStrobe;
    SetRegister(kControlRegister, control);
    SetRegister(kControlRegister, control & ~kControlStrobe);
    return true;
}

bool CParallelPort::Write(const std::uint8_t* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    if (m_openResult == 0) {
        return false;
    }
    // The ten seconds start again after each accepted byte, so a slow printer that keeps making
    // progress never times out; on false, written holds the bytes accepted so far.
    m_byteTimer.Arm(kWaitTenths);
    while (written < count) {
        if (m_cancelled.load()) {
            return false;
        }
        if (TryWriteByte(buffer[written])) {
            ++written;
            m_byteTimer.Arm(kWaitTenths);
            continue;
        }
        // Expiry is checked only after a failed attempt, so a byte accepted as the deadline passes
        // still counts.
        if (m_byteTimer.Expired()) {
            return false;
        }
        m_pause(kPollPause);
    }
    return true;
}

CParallelPort::ReadResult CParallelPort::TryReadByte(std::uint8_t& byte) {
    if ((GetRegister(kStatusRegister) & kStatusAckHigh) != 0) {
        return ReadResult::NotOffered;
    }
    // kControlRead turns the data lines to input before the data register is sampled, and
    // auto-feed is then raised as the PC's acknowledge.
    SetRegister(kControlRegister, kControlRead);
    byte = GetRegister(kDataRegister);
    SetRegister(kControlRegister, GetRegister(kControlRegister) | kControlAutoFeed);

    // The loop ends on ACK, on expiry or on cancellation; in every case auto-feed is released
    // afterwards, so the next handshake starts from a released line.
    m_ackTimer.Arm(kWaitTenths);
    bool acknowledged = false;
    for (;;) {
        if ((GetRegister(kStatusRegister) & kStatusAckHigh) != 0) {
            acknowledged = true;
            break;
        }
        if (m_ackTimer.Expired() || m_cancelled.load()) {
            break;
        }
        m_pause(kPollPause);
    }
    SetRegister(kControlRegister, GetRegister(kControlRegister) & ~kControlAutoFeed);
    return acknowledged ? ReadResult::Read : ReadResult::NoAcknowledge;
}

bool CParallelPort::Read(std::uint8_t* buffer, std::size_t count, std::size_t& got,
                         const std::function<bool()>& keepWaiting) {
    got = 0;
    if (m_openResult == 0) {
        return false;
    }
    m_byteTimer.Arm(kWaitTenths);
    while (got < count) {
        if (m_cancelled.load()) {
            return false;
        }
        // A byte whose handshake failed is stored but not counted.
        if (TryReadByte(buffer[got]) == ReadResult::Read) {
            ++got;
            m_byteTimer.Arm(kWaitTenths);
            continue;
        }
        // keepWaiting is consulted only between attempts, never during a handshake; an empty
        // function means waiting the full ten seconds.
        if (m_byteTimer.Expired() || (keepWaiting && !keepWaiting())) {
            return false;
        }
        m_pause(kPollPause);
    }
    return true;
}

} // namespace zelmor::link

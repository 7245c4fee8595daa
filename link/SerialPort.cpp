/*
 * Wraps a CommDriver as a serial port that reports each step by a result code. Open checks the
 * name, opens the driver, reads its properties, sizes the queues and purges. SetParams and
 * ApplyParams check each requested value against those properties, write the device control block
 * and read it back to see whether every setting held. m_dcb is shared by the setting calls: each
 * reloads it from the driver, changes only the fields it asks for and writes it back. Close
 * purges, closes and drops the properties, so setting calls fail until the port opens again.
 */
#include "link/SerialPort.h"

#include "platform/comm/SettingsCheck.h"

#include <array>
#include <cerrno>

namespace zelmor::link {
namespace {

using comm::DtrControl;
using comm::Parity;
using comm::RtsControl;
using comm::StopBits;

struct BaudEntry {
    std::uint32_t bitsPerSecond;
    std::uint32_t capability;
};

// Only these speeds can be set, and BaudMask refuses any other, such as 250000, as out of range.
constexpr std::array kBaudTable{
    BaudEntry{110, comm::BAUD_110},       BaudEntry{300, comm::BAUD_300},
    BaudEntry{600, comm::BAUD_600},       BaudEntry{1200, comm::BAUD_1200},
    BaudEntry{2400, comm::BAUD_2400},     BaudEntry{4800, comm::BAUD_4800},
    BaudEntry{9600, comm::BAUD_9600},     BaudEntry{14400, comm::BAUD_14400},
    BaudEntry{19200, comm::BAUD_19200},   BaudEntry{38400, comm::BAUD_38400},
    BaudEntry{56000, comm::BAUD_56K},     BaudEntry{57600, comm::BAUD_57600},
    BaudEntry{115200, comm::BAUD_115200}, BaudEntry{128000, comm::BAUD_128K},
};

// "Keep the current speed" passes when the port can set any speed at all.
constexpr std::uint32_t kAnySpeedMask = 0xFFFF;

// Speed 0 maps to every bit of kAnySpeedMask, so it passes whenever the port can set some speed. A
// speed missing from the table returns false and leaves mask unchanged.
bool BaudMask(std::uint32_t baud, std::uint32_t& mask) {
    if (baud == 0) {
        mask = kAnySpeedMask;
        return true;
    }
    for (const BaudEntry& entry : kBaudTable) {
        if (entry.bitsPerSecond == baud) {
            mask = entry.capability;
            return true;
        }
    }
    return false;
}

// Start bit, data bits, parity bit and stop bits (one and a half counted as two) at the speed.
std::int64_t CharacterTimeNs(const comm::DeviceControl& dcb) {
    // A zero speed gives a zero time, so there is no division by zero.
    if (dcb.baudRate == 0) {
        return 0;
    }
    // For 8 data bits, no parity and one stop bit this counts 1+8+0+1 = 10 bits, and at 9600 that
    // is 10,000,000,000/9600 = 1,041,666 ns per character.
    const std::int64_t bits = 1 + dcb.byteSize + (dcb.parity == Parity::None ? 0 : 1) +
                              (dcb.stopBits == StopBits::One ? 1 : 2);
    return bits * 1'000'000'000 / dcb.baudRate;
}

bool ValidPortName(const std::string& name) {
    // Takes "COM" and a digit from 1 to 9 with anything after it: "COM1" and "COM12" pass, while
    // "COM0" and "com1" do not.
    return name.size() >= 4 && name.compare(0, 3, "COM") == 0 && name[3] >= '1' && name[3] <= '9';
}

} // namespace

CSerialPort::CSerialPort(std::unique_ptr<comm::CommDriver> driver) : m_driver(std::move(driver)) {}

CSerialPort::~CSerialPort() {
    Close();
}

// Keeps the error bits and queue counts the driver reports while it clears its errors. If that
// call fails, the earlier values stay.
void CSerialPort::ClearErrorState() {
    std::uint32_t errors = 0;
    comm::CommStatus status;
    if (m_driver->ClearErrors(errors, status)) {
        m_lastErrors = errors;
        m_inQueue = status.inQueue;
        m_outQueue = status.outQueue;
    }
}

void CSerialPort::NoteStepFailure() {
    // errno is read first, before anything else can change it. Callers zero it before each driver
    // step, so a leftover value is not blamed on that step.
    const int error = errno;
    m_openFailure = comm::OpenFailure{};
    // A driver that sets no errno still failed; that it failed is all there is to say then.
    m_openFailure.cause = error == 0 ? comm::OpenCause::None : comm::OpenCauseOf(error);
    m_openFailure.error = error;
}

// A failure after the driver opened still leaves m_open true, so Close, which the destructor also
// calls, is still needed to release the device.
int CSerialPort::Open(const std::string& portName) {
    m_openFailure = comm::OpenFailure{};
    // An already open port or a missing driver fails with no cause set.
    if (m_open || !m_driver) {
        return kOpenFailed;
    }
    if (!ValidPortName(portName)) {
        m_openFailure.cause = comm::OpenCause::NotAPortName;
        return kOpenFailed;
    }
    if (!m_driver->Open(portName)) {
        m_openFailure = m_driver->LastOpenFailure();
        return kOpenFailed;
    }
    m_open = true;
    // Properties are kept only when the read succeeds. After kOpenNoProperties, m_properties stays
    // empty and ApplyParams answers kParamsNoBaud.
    auto properties = std::make_unique<comm::CommProperties>();
    errno = 0;
    if (!m_driver->GetProperties(*properties)) {
        NoteStepFailure();
        ClearErrorState();
        return kOpenNoProperties;
    }
    m_properties = std::move(properties);
    errno = 0;
    if (!m_driver->SetQueueSizes(kQueueBytes, kQueueBytes)) {
        NoteStepFailure();
        return kOpenQueuesRefused;
    }
    errno = 0;
    if (!m_driver->Purge()) {
        NoteStepFailure();
        return kOpenPurgeRefused;
    }
    return kOpenOk;
}

// Held when the read-back keeps every setting. Dropped, with the name SettingNotTaken gives stored
// in m_refused, when one was lost. Failed when either driver call fails.
CSerialPort::Written CSerialPort::WriteAndCheck() {
    if (!m_driver->SetState(m_dcb)) {
        ClearErrorState();
        return Written::Failed;
    }
    comm::DeviceControl held;
    if (!m_driver->GetState(held)) {
        ClearErrorState();
        return Written::Failed;
    }
    std::optional<std::string> dropped = comm::SettingNotTaken(m_dcb, held);
    if (!dropped) {
        return Written::Held;
    }
    m_refused = std::move(*dropped);
    return Written::Dropped;
}

int CSerialPort::SetParams(const SerialParams& params) {
    m_openFailure = comm::OpenFailure{};
    // errno is zeroed so that only an error raised inside ApplyParams decides the cause.
    errno = 0;
    const int result = ApplyParams(params);
    if (result == kParamsOk) {
        return result;
    }
    // A device that can no longer be read or written (gone, no descriptor) has not refused
    // a setting: that cause is its own.
    const int error = errno;
    const comm::OpenCause cause = comm::OpenCauseOf(error);
    // Only device errors whose errno maps to a specific cause keep that cause. Every other result,
    // a refused value included, becomes LineSettings with m_refused, which stays empty unless the
    // read-back dropped a setting.
    if (result == kParamsDeviceError && cause != comm::OpenCause::None &&
        cause != comm::OpenCause::Other) {
        m_openFailure.cause = cause;
        m_openFailure.error = error;
        return result;
    }
    m_openFailure.cause = comm::OpenCause::LineSettings;
    m_openFailure.setting = m_refused;
    return result;
}

int CSerialPort::ApplyParams(const SerialParams& params) {
    m_refused.clear();
    // m_dcb is reloaded before any check, so a field passed as 0 keeps what the device holds now.
    if (!m_open || !m_driver->GetState(m_dcb)) {
        if (m_open) {
            ClearErrorState();
        }
        return kParamsDeviceError;
    }
    std::uint32_t speedMask = 0;
    if (!BaudMask(params.baud, speedMask)) {
        return kParamsOutOfRange;
    }
    const comm::CommProperties* caps = m_properties.get();
    // A speed needs both the settable-speed flag and its own bit: 19200 passes only when
    // BAUD_19200 is among settableBaud.
    if (caps == nullptr || (caps->settableParams & comm::SP_BAUD) == 0 ||
        (caps->settableBaud & speedMask) == 0) {
        return kParamsNoBaud;
    }
    // The driver's highest speed is a real speed here; a request above it is refused rather
    // than replaced by something the printer would not expect.
    if (params.baud != 0 && caps->maxBaud != 0 && params.baud > caps->maxBaud) {
        return kParamsNoBaud;
    }
    const std::uint32_t speed = params.baud == 0 ? m_dcb.baudRate : params.baud;

    // Parity code 0 keeps the current parity, 1 is odd, 2 even and 3 none. The port must be able
    // to set and check parity even when the code is 0.
    if (params.parity < 0 || params.parity > 3) {
        return kParamsOutOfRange;
    }
    constexpr std::uint32_t kParityBits = comm::SP_PARITY_CHECK | comm::SP_PARITY;
    if ((caps->settableParams & kParityBits) != kParityBits) {
        return kParamsNoParity;
    }
    Parity parity = m_dcb.parity;
    if (params.parity == 1) {
        parity = Parity::Odd;
    } else if (params.parity == 2) {
        parity = Parity::Even;
    } else if (params.parity == 3) {
        parity = Parity::None;
    }

    // Byte size 0 keeps the current size, and 1 to 8 pass as given.
    if (params.byteSize > 8) {
        return kParamsOutOfRange;
    }
    if ((caps->settableParams & comm::SP_DATABITS) == 0) {
        return kParamsNoDataBits;
    }
    const std::uint8_t byteSize = params.byteSize == 0 ? m_dcb.byteSize : params.byteSize;

    if ((caps->settableParams & comm::SP_STOPBITS) == 0) {
        return kParamsNoStopBits;
    }
    StopBits stopBits = m_dcb.stopBits;
    // Stop-bit code 0 keeps the current value, 1 and 2 mean one and two, and 15 means one and a
    // half.
    switch (params.stopBits) {
    case 0:
        break;
    case 1:
        stopBits = StopBits::One;
        break;
    case 2:
        stopBits = StopBits::Two;
        break;
    case 15:
        stopBits = StopBits::OneAndHalf;
        break;
    default:
        return kParamsOutOfRange;
    }

    // The new values go into m_dcb only after every check has passed, so a refused request writes
    // nothing to the device.
    m_dcb.baudRate = speed;
    m_dcb.byteSize = byteSize;
    m_dcb.parity = parity;
    m_dcb.stopBits = stopBits;
    switch (WriteAndCheck()) {
    case Written::Held:
        break;
    case Written::Dropped:
        return kParamsNotTaken;
    case Written::Failed:
        return kParamsDeviceError;
    }
    // The character time changes only when the device held every setting. After a drop or a
    // failure it keeps the last held value.
    m_characterTimeNs = CharacterTimeNs(m_dcb);
    return kParamsOk;
}

// False when no properties were read.
bool CSerialPort::HasCapability(std::uint32_t pcfBit) const {
    return m_properties && (m_properties->providerCapabilities & pcfBit) != 0;
}

int CSerialPort::ChangeFlow(FlowKind kind, bool on) {
    if (!m_open || !m_driver->GetState(m_dcb)) {
        return kFlowNotReadable;
    }
    switch (kind) {
    case FlowKind::XonXoff:
        if (!HasCapability(comm::PCF_XONXOFF)) {
            return kFlowNoXonXoff;
        }
        m_dcb.txContinueOnXoff = on;
        m_dcb.outX = on;
        m_dcb.inX = on;
        break;
    case FlowKind::DtrDsr:
        if (!HasCapability(comm::PCF_DTRDSR)) {
            return kFlowNoDtrDsr;
        }
        // DTR/DSR always comes with the RTS handshake; both are checked before either is set.
        if (!HasCapability(comm::PCF_RTSCTS)) {
            return kFlowNoRtsCts;
        }
        m_dcb.outxDsrFlow = on;
        // Turning the handshake off sets DTR and RTS to Enable, not Disable.
        m_dcb.dtrControl = on ? DtrControl::Handshake : DtrControl::Enable;
        m_dcb.rtsControl = on ? RtsControl::Handshake : RtsControl::Enable;
        break;
    case FlowKind::RtsCts:
        if (!HasCapability(comm::PCF_RTSCTS)) {
            return kFlowNoRtsCts;
        }
        m_dcb.rtsControl = on ? RtsControl::Handshake : RtsControl::Enable;
        break;
    // An unknown kind changes nothing but still writes the reloaded state back, and reports that
    // write's result.
    default:
        break;
    }
    switch (WriteAndCheck()) {
    case Written::Held:
        return kFlowOk;
    case Written::Dropped:
        return kFlowNotTaken;
    case Written::Failed:
        break;
    }
    return kFlowWriteFailed;
}

int CSerialPort::EnableFlow(FlowKind kind) {
    return ChangeFlow(kind, true);
}

int CSerialPort::DisableFlow(FlowKind kind) {
    return ChangeFlow(kind, false);
}

bool CSerialPort::IsFlowOn(FlowKind kind) {
    comm::DeviceControl current;
    if (!m_open || !m_driver->GetState(current)) {
        return false;
    }
    // The kinds nest: RTS/CTS on counts as DTR/DSR on, and either counts as XON/XOFF on. So the
    // XonXoff query is true with only the RTS handshake set.
    const bool rtsCts = current.rtsControl == RtsControl::Handshake;
    const bool dtrDsr =
        (current.outxDsrFlow && current.dtrControl == DtrControl::Handshake) || rtsCts;
    const bool xonXoff = (current.outX && current.inX) || dtrDsr;
    switch (kind) {
    case FlowKind::XonXoff:
        return xonXoff;
    case FlowKind::DtrDsr:
        return dtrDsr;
    case FlowKind::RtsCts:
        return rtsCts;
    default:
        return false;
    }
}

// Reads only once at least `count` bytes wait. With 3 of 5 waiting it returns true with got 0 and
// leaves them queued. It returns false only when the port is closed or a driver call fails.
bool CSerialPort::Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    if (!m_open) {
        return false;
    }
    std::uint32_t errors = 0;
    comm::CommStatus status;
    if (!m_driver->ClearErrors(errors, status)) {
        return false;
    }
    if (status.inQueue < count) {
        return true;
    }
    if (!m_driver->Read(buffer, count, got)) {
        ClearErrorState();
        return false;
    }
    return true;
}

bool CSerialPort::Write(const std::uint8_t* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    // Writers hold m_writeLock, so two threads' driver writes run one after the other.
    std::lock_guard lock(m_writeLock);
    if (!m_open) {
        return false;
    }
    if (!m_driver->Write(buffer, count, written)) {
        ClearErrorState();
        return false;
    }
    return true;
}

comm::CommDriver::WaitResult CSerialPort::Wait(bool forInput,
                                               std::optional<std::chrono::nanoseconds> timeout) {
    if (!m_open) {
        return comm::CommDriver::WaitResult::Failed;
    }
    return m_driver->Wait(forInput, timeout);
}

// Wake and CancelIo need only a driver, not an open port.
void CSerialPort::Wake() {
    if (m_driver) {
        m_driver->Wake();
    }
}

// Also false when the port is closed or the status call fails.
bool CSerialPort::OutputWaiting() {
    std::uint32_t errors = 0;
    comm::CommStatus status;
    return m_open && m_driver->ClearErrors(errors, status) && status.outQueue > 0;
}

bool CSerialPort::Drain(std::chrono::milliseconds limit) {
    return m_open && m_driver->Drain(limit);
}

void CSerialPort::CancelIo() {
    if (m_driver) {
        m_driver->CancelIo();
    }
}

// The purge result is ignored because the port closes anyway. Properties are dropped even for a
// port that never opened.
void CSerialPort::Close() {
    if (m_open) {
        static_cast<void>(m_driver->Purge());
        m_driver->Close();
        m_open = false;
    }
    m_properties.reset();
}

} // namespace zelmor::link

#pragma once

#include <cstdint>

// The records that a communications driver exchanges with the serial port. Field names and the
// numeric values of the capability bits follow the communications interface the serial-port
// logic was written against, so that the checks read the same on every backend.

namespace zelmor::comm {

// Settable-parameter bits (CommProperties::settableParams).
inline constexpr std::uint32_t SP_PARITY = 0x0001;
inline constexpr std::uint32_t SP_BAUD = 0x0002;
inline constexpr std::uint32_t SP_DATABITS = 0x0004;
inline constexpr std::uint32_t SP_STOPBITS = 0x0008;
inline constexpr std::uint32_t SP_HANDSHAKING = 0x0010;
inline constexpr std::uint32_t SP_PARITY_CHECK = 0x0020;

// Settable-speed bits (CommProperties::settableBaud).
inline constexpr std::uint32_t BAUD_110 = 0x00000001;
inline constexpr std::uint32_t BAUD_300 = 0x00000002;
inline constexpr std::uint32_t BAUD_600 = 0x00000004;
inline constexpr std::uint32_t BAUD_1200 = 0x00000008;
inline constexpr std::uint32_t BAUD_2400 = 0x00000020;
inline constexpr std::uint32_t BAUD_4800 = 0x00000040;
inline constexpr std::uint32_t BAUD_9600 = 0x00000100;
inline constexpr std::uint32_t BAUD_14400 = 0x00000200;
inline constexpr std::uint32_t BAUD_19200 = 0x00000400;
inline constexpr std::uint32_t BAUD_38400 = 0x00000800;
inline constexpr std::uint32_t BAUD_56K = 0x00001000;
inline constexpr std::uint32_t BAUD_128K = 0x00010000;
inline constexpr std::uint32_t BAUD_115200 = 0x00020000;
inline constexpr std::uint32_t BAUD_57600 = 0x00040000;

// Provider-capability bits (CommProperties::providerCapabilities).
inline constexpr std::uint32_t PCF_DTRDSR = 0x0001;
inline constexpr std::uint32_t PCF_RTSCTS = 0x0002;
inline constexpr std::uint32_t PCF_XONXOFF = 0x0010;

// What the driver can do, read once when the port opens.
struct CommProperties {
    std::uint32_t settableParams = 0;       // SP_* bits
    std::uint32_t settableBaud = 0;         // BAUD_* bits
    std::uint32_t providerCapabilities = 0; // PCF_* bits
    std::uint32_t maxBaud = 0;              // highest speed in bits per second; 0 = no limit
};

enum class Parity : std::uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : std::uint8_t { One = 0, OneAndHalf = 1, Two = 2 };
enum class DtrControl : std::uint8_t { Disable = 0, Enable = 1, Handshake = 2 };
enum class RtsControl : std::uint8_t { Disable = 0, Enable = 1, Handshake = 2, Toggle = 3 };

// The port's line settings and flow control, read, changed field by field and written back.
struct DeviceControl {
    std::uint32_t baudRate = 0;
    std::uint8_t byteSize = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool binary = true;       // fBinary
    bool parityCheck = false; // fParity
    bool outxCtsFlow = false; // fOutxCtsFlow
    bool outxDsrFlow = false; // fOutxDsrFlow
    DtrControl dtrControl = DtrControl::Enable;
    RtsControl rtsControl = RtsControl::Enable;
    bool txContinueOnXoff = false; // fTXContinueOnXoff
    bool outX = false;             // fOutX
    bool inX = false;              // fInX
    char xonChar = 0x11;
    char xoffChar = 0x13;

    friend bool operator==(const DeviceControl&, const DeviceControl&) = default;
};

// Queue counts reported by the error-clearing call.
struct CommStatus {
    std::uint32_t inQueue = 0;  // bytes waiting to be read
    std::uint32_t outQueue = 0; // bytes not yet sent
};

} // namespace zelmor::comm

/*
 * Compares a requested DeviceControl with the one read back from the device and names the first
 * requested setting the device did not keep, or returns nothing when all match. Checks run in a
 * fixed order: speed, data bits, parity, stop bits, parity check, then the three flow-control
 * pairs. The first mismatch wins, so later differences stay unreported.
 */
#include "platform/comm/SettingsCheck.h"

namespace zelmor::comm {
namespace {

const char* ParityName(Parity parity) {
    switch (parity) {
    case Parity::None:
        return "none";
    case Parity::Odd:
        return "odd";
    case Parity::Even:
        return "even";
    case Parity::Mark:
        return "mark";
    case Parity::Space:
        return "space";
    }
    // Reached only for a value outside the listed enumerators, such as a cast integer.
    return "unknown";
}

const char* StopBitsName(StopBits stopBits) {
    switch (stopBits) {
    case StopBits::One:
        return "1";
    case StopBits::OneAndHalf:
        return "1.5";
    case StopBits::Two:
        return "2";
    }
    return "unknown";
}

const char* OnOff(bool on) {
    return on ? "on" : "off";
}

} // namespace

std::optional<std::string> SettingNotTaken(const DeviceControl& wanted,
                                           const DeviceControl& readBack) {
    if (wanted.baudRate != readBack.baudRate) {
        return "speed " + std::to_string(wanted.baudRate);
    }
    if (wanted.byteSize != readBack.byteSize) {
        return "data bits " + std::to_string(wanted.byteSize);
    }
    if (wanted.parity != readBack.parity) {
        return std::string("parity ") + ParityName(wanted.parity);
    }
    if (wanted.stopBits != readBack.stopBits) {
        return std::string("stop bits ") + StopBitsName(wanted.stopBits);
    }
    if (wanted.parityCheck != readBack.parityCheck) {
        return std::string("parity check ") + OnOff(wanted.parityCheck);
    }
    // A mismatch in either direction gives one message; "on" means either direction was asked for,
    // e.g. outX wanted and inX not gives "flow control XON/XOFF on".
    if (wanted.outX != readBack.outX || wanted.inX != readBack.inX) {
        return std::string("flow control XON/XOFF ") + OnOff(wanted.outX || wanted.inX);
    }
    // Only Handshake counts as RTS flow control, so Enable versus Disable is not a mismatch.
    const bool wantRts = wanted.rtsControl == RtsControl::Handshake;
    if (wantRts != (readBack.rtsControl == RtsControl::Handshake) ||
        wanted.outxCtsFlow != readBack.outxCtsFlow) {
        return std::string("flow control RTS/CTS ") + OnOff(wantRts || wanted.outxCtsFlow);
    }
    const bool wantDtr = wanted.dtrControl == DtrControl::Handshake;
    if (wantDtr != (readBack.dtrControl == DtrControl::Handshake) ||
        wanted.outxDsrFlow != readBack.outxDsrFlow) {
        return std::string("flow control DTR/DSR ") + OnOff(wantDtr || wanted.outxDsrFlow);
    }
    return std::nullopt;
}

} // namespace zelmor::comm

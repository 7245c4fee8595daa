#pragma once

#include <string_view>

namespace zelmor::link {

// The transfer state of a link. The owner's operations start a transfer from Idle; the worker
// moves it on and back to Idle.
enum class LinkState : int {
    Idle = 0,            // nothing under way; stray input is drained
    Sending = 1,         // queued frames are written, one per pass
    RequestSettings = 2, // the settings request is to be written
    ReceiveLines = 3,    // the printer's settings lines are collected
    DrainInput = 4,      // reception failed; what the printer still sends is thrown away
    FirmwareHold = 5,    // a firmware step was reported; the owner decides the next one
    FirmwareListen = 6,  // waiting for the printer's one-byte reply
    FirmwareSend = 7,    // a firmware frame is to be written
    // Waiting for the reply to the frame written last, with the owner's answer to it handed
    // over: ACK writes the next frame, NAK (when allowed) the last one again.
    FirmwareAnswerReady = 8,
    Closed = 11, // not opened yet
};

// Which port a link drives.
enum class PortKind : int { None = 0, Serial = 1, Parallel = 2 };

[[nodiscard]] constexpr std::string_view LinkStateName(LinkState state) {
    switch (state) {
    case LinkState::Idle:
        return "Idle";
    case LinkState::Sending:
        return "Sending";
    case LinkState::RequestSettings:
        return "RequestSettings";
    case LinkState::ReceiveLines:
        return "ReceiveLines";
    case LinkState::DrainInput:
        return "DrainInput";
    case LinkState::FirmwareHold:
        return "FirmwareHold";
    case LinkState::FirmwareListen:
        return "FirmwareListen";
    case LinkState::FirmwareSend:
        return "FirmwareSend";
    case LinkState::FirmwareAnswerReady:
        return "FirmwareAnswerReady";
    case LinkState::Closed:
        return "Closed";
    }
    return "?";
}

} // namespace zelmor::link

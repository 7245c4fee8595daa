#pragma once

#include <string_view>

namespace zelmor::firmware {

// Where a firmware load stands, and so which of the printer's replies it waits for.
enum class FirmwareState {
    FW_IDLE,           // no transfer; every report of the link is dropped
    FW_AWAIT_NAK,      // the start command went out; the printer's first NAK is awaited
    FW_SENDING_BLOCK,  // a block other than the last is being written
    FW_AWAIT_ACK,      // that block is written; its ACK is awaited
    FW_AWAIT_LAST_ACK, // the block that reached the end of the image is written or answered
    FW_AWAIT_EOT_ACK,  // EOT is written or answered
};

[[nodiscard]] constexpr std::string_view FirmwareStateName(FirmwareState state) {
    switch (state) {
    case FirmwareState::FW_IDLE:
        return "FW_IDLE";
    case FirmwareState::FW_AWAIT_NAK:
        return "FW_AWAIT_NAK";
    case FirmwareState::FW_SENDING_BLOCK:
        return "FW_SENDING_BLOCK";
    case FirmwareState::FW_AWAIT_ACK:
        return "FW_AWAIT_ACK";
    case FirmwareState::FW_AWAIT_LAST_ACK:
        return "FW_AWAIT_LAST_ACK";
    case FirmwareState::FW_AWAIT_EOT_ACK:
        return "FW_AWAIT_EOT_ACK";
    }
    return "?";
}

} // namespace zelmor::firmware

#pragma once

#include "platform/comm/CommTypes.h"

#include <optional>
#include <string>

namespace zelmor::comm {

// A driver's set call succeeds when the device took any part of the change, and many devices
// drop the rest without a word (a pseudo-terminal always carries eight data bits without
// parity; some USB adapters have no mark parity or no 1.5 stop bits). This compares what was
// asked with what the device reports back afterwards.
//
// The first setting of `wanted` that `readBack` does not carry, in words ("parity even",
// "speed 19200", "data bits 7", "stop bits 1.5", "flow control RTS/CTS"); nothing when the
// device took every one. Compared: speed, data bits, parity and its kind, stop bits, the parity
// check and the flow control switches.
[[nodiscard]] std::optional<std::string> SettingNotTaken(const DeviceControl& wanted,
                                                         const DeviceControl& readBack);

} // namespace zelmor::comm

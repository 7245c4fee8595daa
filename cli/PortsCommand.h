#pragma once

#include "cli/CommandContext.h"

#include <string>
#include <vector>

namespace zelmor::cli {

// A serial device found on the system: its path and what it says about itself.
struct SerialDevice {
    std::string path;
    std::string description;
};

// `zelmor ports`: COM1..COM8 and LPT1..LPT3 with the device each maps to and whether it opens
// (with the group to join when the user may not), then the serial devices `found` that no name
// maps to, so that the user knows what to put in section "PortDevices".
[[nodiscard]] int RunPorts(const CommandContext& context, const std::vector<SerialDevice>& found);

} // namespace zelmor::cli

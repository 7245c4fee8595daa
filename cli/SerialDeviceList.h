#pragma once

#include "cli/PortsCommand.h"

#include <vector>

namespace zelmor::cli {

// The serial devices the system knows of (USB adapters, on-board ports with hardware).
[[nodiscard]] std::vector<SerialDevice> ListSerialDevices();

} // namespace zelmor::cli

#pragma once

#include "cli/CommandContext.h"
#include "platform/comm/DeviceCatalogue.h"

namespace zelmor::cli {

// `zelmor ports`: COM1..COM8 and LPT1..LPT3 with the device each maps to, its description and
// whether it opens (else the cause, with the group to join or that only root may open it),
// then every device of `catalogue` that no name maps to, under the name to put in section
// "PortDevices". With `json`, the same as one JSON object on standard output.
[[nodiscard]] int RunPorts(const CommandContext& context, const comm::DeviceCatalogue& catalogue,
                           bool json);

} // namespace zelmor::cli

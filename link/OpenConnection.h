#pragma once

#include "link/Link.h"
#include "platform/profile/ConnectionSettings.h"

namespace zelmor::link {

// Opens `link` on the connection that `settings` names, as every user of the link does: a
// "COM…" name opens the serial port with the stored line values (the connection dialog's row
// codes translated to the port's) and then applies the flow control; an "LPT…" name opens the
// parallel port. True when the link runs; otherwise its port kind is None, and when the device
// dropped a line setting it took without error, link.SerialPort().RefusedSetting() names it.
[[nodiscard]] bool OpenConnection(CLink& link, const ConnectionSettings& settings);

// Why OpenConnection failed, for the window and the tool alike: the port's own cause (no device,
// no file descriptor left, a name that is no port), or the line setting the device refused or
// dropped. Cause None only where nothing tells more; the device path may be empty.
[[nodiscard]] comm::OpenFailure ConnectionFailure(CLink& link, const ConnectionSettings& settings);

} // namespace zelmor::link

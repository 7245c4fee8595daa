#pragma once

#include "link/Link.h"
#include "platform/comm/OpenFailure.h"
#include "platform/comm/PortDevices.h"
#include "platform/profile/ConnectionSettings.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace zelmor::link {

// A closed link as every user of it builds one: serial ports through `serialDriver`, the
// parallel port through the WinIo library in `libraryDir` (the folder of the executable), each
// port name mapped to its device by `devices`; the worker reports to `owner`.
[[nodiscard]] std::unique_ptr<CLink> MakeLink(std::unique_ptr<comm::CommDriver> serialDriver,
                                              const std::filesystem::path& libraryDir,
                                              const comm::PortDevices& devices, LinkOwner* owner);

// Opens `link` on the connection that `settings` names, as every user of the link does: a
// "COM…" name opens the serial port with the chosen line settings and then applies the flow
// control; an "LPT…" name opens the
// parallel port. Empty when the link runs. Otherwise the link is stopped (port kind None) and
// the failure says why, for the window and the tool alike: the port's own cause (no device, no
// file descriptor left, the line setting the device refused), LineSettings naming the setting
// the device took and then dropped, or NotAPortName; cause None only where nothing tells more.
// Its device is the one `devices` maps the name to when the port named none. The failure also
// goes to the trace output.
[[nodiscard]] std::optional<comm::OpenFailure>
OpenConnection(CLink& link, const ConnectionSettings& settings, const comm::PortDevices& devices);

} // namespace zelmor::link

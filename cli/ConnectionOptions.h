#pragma once

#include "platform/comm/LineFormat.h"
#include "platform/comm/PortDevices.h"
#include "platform/profile/ConnectionSettings.h"

#include <optional>
#include <string>
#include <string_view>

namespace zelmor::profile {
class ProfileFile;
}

namespace zelmor::cli {

// The connection options of a printer command as given; what is absent comes from section
// "InitialConnect" of the settings file.
struct ConnectionOptions {
    std::string port;        // "COM1".."COM8", "LPT1".."LPT3" or a device path; empty: the file's
    std::optional<int> baud; // bits per second
    std::optional<int> dataBits; // 7 or 8
    std::optional<LineParity> parity;
    std::optional<int> stopBits; // 1 or 2
    std::optional<FlowControl> busyControl;
};

// The connection a command opens.
struct Connection {
    ConnectionSettings settings; // as the window would hold it, language included
    comm::PortDevices devices;   // section "PortDevices", and the device path given with -p
    std::string shownName;       // the port as the user named it
    std::string devicePath;      // the device it maps to
};

// A -p value as the program names it: a port name of the program (any case) in capitals, or a
// device path (it holds a "/") unchanged; nothing for any other text.
[[nodiscard]] std::optional<std::string> NormalizedPort(std::string_view text);

// The connection from the options over the settings file at `settingsPath` (never written).
// Empty when no port is chosen (neither -p nor "PORT____"), or when a value of section
// "InitialConnect" that the options leave in force is none the line takes; `problem` (when
// given) then names the file, the key, its value and what it should be: "PATH: BAUDRATE=12345
// is not a speed"; or why the file that is there could not be read.
[[nodiscard]] std::optional<Connection> ResolveConnection(const ConnectionOptions& options,
                                                          const std::string& settingsPath,
                                                          std::string* problem = nullptr);
// The same over a settings file already read: several ports resolved from one read agree on
// what the file said.
[[nodiscard]] std::optional<Connection> ResolveConnection(const ConnectionOptions& options,
                                                          const profile::ProfileFile& file,
                                                          std::string* problem = nullptr);

} // namespace zelmor::cli

#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelmor::profile {
class ProfileFile;
}

namespace zelmor::comm {

enum class DeviceKind { Serial, Parallel };

// Maps the program's port names ("COM1".."COM8", "LPT1".."LPT3") to Linux device paths.
//
// The settings file may name a device per port in section "PortDevices" (COM1=/dev/ttyUSB0);
// without an entry, COMn is /dev/ttyS(n-1) and LPTn is /dev/parport(n-1). The window reads the
// map at start, lets the user change it, and writes back only the entries the user changed.
// Tests build one by hand to point a port at a pseudo-terminal.
class PortDevices {
public:
    // Only the default mapping.
    PortDevices() = default;

    // The entries COM1..COM8 and LPT1..LPT3 of section "PortDevices" of the settings file at
    // `iniPath`; a missing file or key keeps the default for that port. A device path that is
    // not absolute is taken as relative to the folder of the file it was read from, so that the
    // mapping does not depend on the folder the program was started in: the window and the tool
    // both read the mapping here.
    [[nodiscard]] static PortDevices FromProfile(const std::string& iniPath);
    // The same entries from a settings file already loaded.
    [[nodiscard]] static PortDevices FromProfile(const profile::ProfileFile& settingsFile);

    // The names the program offers, COM1..COM8 then LPT1..LPT3.
    [[nodiscard]] static std::vector<std::string> PortNames();

    // What a port name stands for: "COM<n>" a serial port, "LPT<n>" a parallel one (n from 1,
    // as DeviceFor has it); nothing for any other name.
    [[nodiscard]] static std::optional<DeviceKind> KindOf(std::string_view portName);

    // Makes `portName` (exact spelling, "COM1") open `devicePath`; an empty path gives the
    // name its default device back.
    void Set(std::string portName, std::string devicePath);

    // The device configured for `portName`; empty when it has its default.
    [[nodiscard]] std::string Configured(std::string_view portName) const;

    // Records in section "PortDevices" of `settingsFile` each of PortNames() whose configured
    // device differs from `before` (an empty value for one given back its default), so that
    // lines the user did not change stay as they are. False when a value could not be held.
    [[nodiscard]] bool WriteChanges(const PortDevices& before,
                                    profile::ProfileFile& settingsFile) const;

    bool operator==(const PortDevices&) const = default;

    // The device for `portName`: the configured one, else the default for "COM<n>" and
    // "LPT<n>" with n from 1; an empty string for any other name.
    [[nodiscard]] std::string DeviceFor(std::string_view portName) const;

    // The default device for `portName` alone, ignoring configured entries.
    [[nodiscard]] static std::string DefaultDevice(std::string_view portName);

private:
    // Takes every device path that is not absolute as relative to the folder of `settingsPath`.
    void AnchorRelativePaths(const std::string& settingsPath);

    std::map<std::string, std::string, std::less<>> m_devices;
};

} // namespace zelmor::comm

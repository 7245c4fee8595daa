/*
 * Maps the program's port names to device paths: a map holds only the configured entries, and
 * DeviceFor falls back to DefaultDevice, which it derives from the number in the name. FromProfile
 * reads each of the eleven PortNames from section PortDevices through Set, then anchors relative
 * paths to the settings file's folder. Set never stores an empty path, so an empty Configured
 * result means the default. WriteChanges compares against an earlier map and writes only the names
 * whose value differs.
 */
#include "platform/comm/PortDevices.h"

#include "platform/profile/ProfileFile.h"

#include <charconv>

namespace zelmor::comm {
namespace {

constexpr std::string_view kSection = "PortDevices";
constexpr int kSerialKeys = 8;
constexpr int kParallelKeys = 3;

// The number n of "<prefix><n>" when the rest of the name is a decimal number from 1; else 0.
int PortNumber(std::string_view name, std::string_view prefix) {
    // "COM12" gives 12. "COM", "COM0", "COM-1" and "COM1x" each give 0, and an unknown prefix also
    // gives 0.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) {
        return 0;
    }
    const std::string_view digits = name.substr(prefix.size());
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < 1) {
        return 0;
    }
    return number;
}

} // namespace

PortDevices PortDevices::FromProfile(const std::string& iniPath) {
    return FromProfile(profile::ProfileFile(iniPath));
}

PortDevices PortDevices::FromProfile(const profile::ProfileFile& settingsFile) {
    PortDevices devices;
    for (const std::string& name : PortNames()) {
        // A missing key reads as "", which Set treats as "no entry", so that port keeps its
        // default.
        devices.Set(name, settingsFile.Find(kSection, name).value_or(""));
    }
    // Runs after every entry is set, so each path read from the file is anchored.
    devices.AnchorRelativePaths(settingsFile.SourcePath());
    return devices;
}

std::vector<std::string> PortDevices::PortNames() {
    std::vector<std::string> names;
    for (int n = 1; n <= kSerialKeys; ++n) {
        names.push_back("COM" + std::to_string(n));
    }
    for (int n = 1; n <= kParallelKeys; ++n) {
        names.push_back("LPT" + std::to_string(n));
    }
    return names;
}

void PortDevices::AnchorRelativePaths(const std::string& settingsPath) {
    const auto slash = settingsPath.find_last_of('/');
    // For example, "/etc/zelmor/app.ini" with "ttyX" gives "/etc/zelmor/ttyX". A bare "app.ini"
    // gives "./ttyX", and "/app.ini" gives "/ttyX".
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string()
                                                          : settingsPath.substr(0, slash);
    for (auto& [name, path] : m_devices) {
        if (!path.empty() && path.front() != '/') {
            path = folder + "/" + path;
        }
    }
}

void PortDevices::Set(std::string portName, std::string devicePath) {
    // Erasing instead of storing "" keeps the map free of empty paths, so operator== and
    // Configured agree on what counts as the default.
    if (devicePath.empty()) {
        m_devices.erase(portName);
        return;
    }
    m_devices[std::move(portName)] = std::move(devicePath);
}

std::string PortDevices::Configured(std::string_view portName) const {
    const auto found = m_devices.find(portName);
    return found != m_devices.end() ? found->second : std::string();
}

bool PortDevices::WriteChanges(const PortDevices& before,
                               profile::ProfileFile& settingsFile) const {
    bool written = true;
    for (const std::string& name : PortNames()) {
        const std::string device = Configured(name);
        if (device != before.Configured(name)) {
            // Every changed name is written even after one write fails; the results are combined
            // so that a single failure makes the whole call false.
            written = settingsFile.Write(kSection, name, device) && written;
        }
    }
    return written;
}

std::string PortDevices::DeviceFor(std::string_view portName) const {
    const auto found = m_devices.find(portName);
    if (found != m_devices.end()) {
        return found->second;
    }
    return DefaultDevice(portName);
}

std::optional<DeviceKind> PortDevices::KindOf(std::string_view portName) {
    if (PortNumber(portName, "COM") > 0) {
        return DeviceKind::Serial;
    }
    if (PortNumber(portName, "LPT") > 0) {
        return DeviceKind::Parallel;
    }
    return std::nullopt;
}

std::string PortDevices::DefaultDevice(std::string_view portName) {
    if (const int n = PortNumber(portName, "COM"); n > 0) {
        // Numbers count from 1 in the name and from 0 in the device: COM1 is /dev/ttyS0 and LPT2
        // is /dev/parport1. No upper bound is checked, so COM9 is /dev/ttyS8.
        return "/dev/ttyS" + std::to_string(n - 1);
    }
    if (const int n = PortNumber(portName, "LPT"); n > 0) {
        return "/dev/parport" + std::to_string(n - 1);
    }
    return {};
}

} // namespace zelmor::comm

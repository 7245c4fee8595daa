#include "cli/ConnectionOptions.h"

#include <cctype>

namespace zelmor::cli {
namespace {

// The name a device path given with -p travels under: the link opens serial ports by name.
constexpr std::string_view kPathPortName = "COM1";

bool IsNumberedName(std::string_view name, std::string_view prefix, char last) {
    return name.size() == prefix.size() + 1 && name.substr(0, prefix.size()) == prefix &&
           name.back() >= '1' && name.back() <= last;
}

} // namespace

std::string CheckPortOption(std::string_view text, std::string& normalized) {
    if (text.find('/') != std::string_view::npos) {
        normalized = std::string(text);
        return {};
    }
    std::string upper;
    for (const char c : text) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (IsNumberedName(upper, "COM", '8') || IsNumberedName(upper, "LPT", '3')) {
        normalized = upper;
        return {};
    }
    return "a port is COM1..COM8, LPT1..LPT3 or a device path: " + std::string(text);
}

std::optional<Connection> ResolveConnection(const ConnectionOptions& options,
                                            const std::string& settingsPath) {
    Connection connection;
    connection.settings = LoadInitialConnect(settingsPath);
    connection.devices = comm::PortDevices::FromProfile(settingsPath);
    ConnectionSettings& settings = connection.settings;
    if (!options.port.empty()) {
        std::string normalized;
        if (!CheckPortOption(options.port, normalized).empty()) {
            return std::nullopt;
        }
        connection.shownName = normalized;
        if (normalized.find('/') != std::string::npos) {
            settings.portName = std::string(kPathPortName);
            connection.devices.Set(settings.portName, normalized);
        } else {
            settings.portName = normalized;
        }
    } else {
        connection.shownName = settings.portName;
    }
    if (settings.portName.empty()) {
        return std::nullopt;
    }
    settings.baudRate = options.baud.value_or(settings.baudRate);
    settings.dataBits = options.dataBits.value_or(settings.dataBits);
    settings.parity = options.parity.value_or(settings.parity);
    settings.stopBits = options.stopBits.value_or(settings.stopBits);
    settings.busyControl = options.busyControl.value_or(settings.busyControl);
    connection.devicePath = connection.devices.DeviceFor(settings.portName);
    return connection;
}

} // namespace zelmor::cli

#include "cli/ConnectionOptions.h"

#include "platform/profile/ProfileFile.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace zelmor::cli {
namespace {

// The name a device path given with -p travels under: the link opens serial ports by name.
constexpr std::string_view kPathPortName = "COM1";

bool IsNumberedName(std::string_view name, std::string_view prefix, char last) {
    return name.size() == prefix.size() + 1 && name.substr(0, prefix.size()) == prefix &&
           name.back() >= '1' && name.back() <= last;
}

// A whole decimal number, sign allowed; nothing else.
std::optional<long> WholeNumber(std::string_view text) {
    std::size_t at = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
    if (at == text.size() || text.size() > 12) {
        return std::nullopt;
    }
    long value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[at] - '0');
    }
    return text.front() == '-' ? -value : value;
}

// The first value of section "InitialConnect" that the options leave in force and the line
// cannot take, as "KEY=value is not ..."; empty when there is none. A value the window's
// reader would turn into another (COM01 into no port, 12345 into a speed the port refuses
// for another reason) is named here rather than found out at the port.
std::string InitialConnectProblem(const profile::ProfileFile& file,
                                  const ConnectionOptions& options) {
    struct Rule {
        const char* key;
        bool overridden;
        std::vector<long> allowed;
        std::string what;
    };
    std::vector<long> speeds{0};
    speeds.insert(speeds.end(), std::begin(comm::kLineFormatSpeeds),
                  std::end(comm::kLineFormatSpeeds));
    // The codes the window's reader knows, so that a file both take means the same to both.
    const auto codes = [](bool (*known)(int)) {
        std::vector<long> all;
        for (int code = 0; known(code); ++code) {
            all.push_back(code);
        }
        return all;
    };
    const std::vector<long> parities = codes(IsParityCode);
    const std::vector<long> flows = codes(IsFlowCode);
    const auto upTo = [](const char* what, const std::vector<long>& all) {
        return std::string(what) + " (0 to " + std::to_string(all.back()) + ")";
    };
    const Rule rules[] = {
        {"BAUDRATE", options.baud.has_value(), speeds, "a speed"},
        {"PARITYBT", options.parity.has_value(), parities, upTo("a parity code", parities)},
        {"STOP_BIT", options.stopBits.has_value(), {0, 1, 2}, "a stop-bit code (0 to 2)"},
        {"DATALENG", options.dataBits.has_value(), {0, 7, 8}, "a data length (0, 7 or 8)"},
        {"BUSYCTRL", options.busyControl.has_value(), flows, upTo("a flow-control code", flows)},
    };
    const auto shown = [](const char* key, const std::string& value) {
        return std::string(key) + "=" + value;
    };
    if (options.port.empty()) {
        if (const std::optional<std::string> port = file.Find("InitialConnect", "PORT____");
            port && !port->empty() && !IsNumberedName(*port, "COM", '8') &&
            !IsNumberedName(*port, "LPT", '3')) {
            return shown("PORT____", *port) + " is not a port (COM1 to COM8, LPT1 to LPT3)";
        }
    }
    for (const Rule& rule : rules) {
        const std::optional<std::string> value = file.Find("InitialConnect", rule.key);
        if (rule.overridden || !value || value->empty()) {
            continue;
        }
        const std::optional<long> number = WholeNumber(*value);
        if (!number ||
            std::find(rule.allowed.begin(), rule.allowed.end(), *number) == rule.allowed.end()) {
            return shown(rule.key, *value) + " is not " + rule.what;
        }
    }
    return {};
}

} // namespace

std::optional<std::string> NormalizedPort(std::string_view text) {
    if (text.find('/') != std::string_view::npos) {
        return std::string(text);
    }
    std::string upper;
    for (const char c : text) {
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (IsNumberedName(upper, "COM", '8') || IsNumberedName(upper, "LPT", '3')) {
        return upper;
    }
    return std::nullopt;
}

std::optional<Connection> ResolveConnection(const ConnectionOptions& options,
                                            const std::string& settingsPath, std::string* problem) {
    return ResolveConnection(options, profile::ProfileFile(settingsPath), problem);
}

std::optional<Connection> ResolveConnection(const ConnectionOptions& options,
                                            const profile::ProfileFile& file,
                                            std::string* problem) {
    const std::string& settingsPath = file.Path();
    // A file that is there and could not be read (too few descriptors left, a swap by another
    // program after its first look) would give the defaults: another port, no mapping.
    std::string found = file.ReadError();
    if (found.empty()) {
        found = InitialConnectProblem(file, options);
        if (!found.empty()) {
            found = settingsPath + ": " + found;
        }
    }
    if (!found.empty()) {
        if (problem != nullptr) {
            *problem = std::move(found);
        }
        return std::nullopt;
    }
    Connection connection;
    connection.settings = LoadInitialConnect(file);
    connection.devices = comm::PortDevices::FromProfile(file);
    ConnectionSettings& settings = connection.settings;
    if (!options.port.empty()) {
        const std::optional<std::string> port = NormalizedPort(options.port);
        if (!port) {
            return std::nullopt;
        }
        const std::string& normalized = *port;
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

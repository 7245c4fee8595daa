#include "cli/PortsCommand.h"

#include "platform/comm/OpenFailure.h"
#include "platform/comm/PortDevices.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <set>

namespace zelmor::cli {
namespace {

constexpr int kSerialPorts = 8;
constexpr int kParallelPorts = 3;

// The same device under another name (/dev/serial/by-id/... links) counts as mapped.
std::string Canonical(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ignored);
    return resolved.empty() ? path : resolved.string();
}

} // namespace

int RunPorts(const CommandContext& context, const std::vector<SerialDevice>& found) {
    const CliTexts& texts = *context.texts;
    const comm::PortDevices devices = comm::PortDevices::FromProfile(context.settingsPath);
    std::vector<std::string> names;
    for (int n = 1; n <= kSerialPorts; ++n) {
        names.push_back("COM" + std::to_string(n));
    }
    for (int n = 1; n <= kParallelPorts; ++n) {
        names.push_back("LPT" + std::to_string(n));
    }
    std::size_t width = 0;
    for (const std::string& name : names) {
        width = std::max(width, devices.DeviceFor(name).size());
    }
    std::set<std::string> mapped;
    std::ostream& out = *context.out;
    for (const std::string& name : names) {
        const std::string device = devices.DeviceFor(name);
        mapped.insert(Canonical(device));
        const comm::OpenFailure probe = comm::ProbeDevice(device, name.starts_with("COM"));
        std::string state;
        if (probe.cause == comm::OpenCause::None) {
            state = texts.present;
        } else if (probe.cause == comm::OpenCause::NoDevice) {
            state = texts.absent;
        } else {
            state = OpenCauseText(texts, probe);
        }
        out << std::left << std::setw(6) << name << std::setw(static_cast<int>(width) + 2)
            << Printable(device) << state << '\n';
    }
    std::vector<SerialDevice> others;
    for (const SerialDevice& device : found) {
        if (mapped.count(Canonical(device.path)) == 0) {
            others.push_back(device);
        }
    }
    if (others.empty()) {
        out << texts.noOtherDevices << '\n';
        return kExitOk;
    }
    out << texts.otherDevices << '\n';
    for (const SerialDevice& device : others) {
        out << "  " << Printable(device.path);
        if (!device.description.empty()) {
            out << "  " << Printable(device.description);
        }
        out << '\n';
    }
    return kExitOk;
}

} // namespace zelmor::cli

#include "platform/comm/DeviceCatalogue.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>

namespace zelmor::comm {
namespace {

// udev's folders of stable links (/dev/serial/by-id, /dev/serial/by-path).
constexpr std::string_view kById = "/by-id/";
constexpr std::string_view kByPath = "/by-path/";

// The kernel's names of its UART types (serial_core's PORT_* numbers); 0 is no UART.
constexpr const char* kUartNames[] = {nullptr,  "8250",   "16450",   "16550", "16550A",
                                      "Cirrus", "16650",  "16650V2", "16750", "Startech",
                                      "16C950", "16C654", "16C850",  "RSA"};

std::string UartName(int type) {
    if (type > 0 && type < static_cast<int>(std::size(kUartNames))) {
        return std::string(kUartNames[type]) + " UART";
    }
    return "UART type " + std::to_string(type);
}

// The same file under another name; the path itself when it cannot be resolved.
std::string Resolved(const std::string& path) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical.string();
}

} // namespace

std::string FoundDevice::StableName() const {
    if (!byId.empty()) {
        return byId;
    }
    return byPath.empty() ? node : byPath;
}

std::string FoundDevice::Description() const {
    std::string text = !product.empty() ? product : maker;
    if (text.empty() && portType) {
        text = UartName(*portType);
    }
    if (text.empty()) {
        text = driver;
    }
    if (!serial.empty()) {
        text += text.empty() ? serial : " (" + serial + ")";
    }
    return text;
}

DeviceCatalogue::DeviceCatalogue(const std::vector<DeviceRecord>& records) {
    // Two adapters of one make without serial numbers get the same link by id, which then
    // names whichever was plugged in last: only a link that one device alone claims is stable.
    std::map<std::string, int> claims;
    for (const DeviceRecord& record : records) {
        for (const std::string& link : record.links) {
            ++claims[link];
        }
    }
    for (const DeviceRecord& record : records) {
        if (record.node.empty() || record.virtualDevice ||
            (record.portType && *record.portType == 0)) {
            continue;
        }
        FoundDevice device;
        device.kind = record.kind;
        device.node = record.node;
        device.driver = record.driver;
        device.vendorId = record.vendorId;
        device.productId = record.productId;
        device.maker = record.maker;
        device.product = record.product;
        device.serial = record.serial;
        device.portType = record.portType;
        for (const std::string& link : record.links) {
            if (claims[link] != 1) {
                continue;
            }
            if (link.find(kById) != std::string::npos && device.byId.empty()) {
                device.byId = link;
            } else if (link.find(kByPath) != std::string::npos && device.byPath.empty()) {
                device.byPath = link;
            }
        }
        m_devices.push_back(std::move(device));
    }
    std::sort(m_devices.begin(), m_devices.end(),
              [](const FoundDevice& a, const FoundDevice& b) { return a.node < b.node; });
}

const FoundDevice* DeviceCatalogue::Find(const std::string& path) const {
    if (path.empty()) {
        return nullptr;
    }
    for (const FoundDevice& device : m_devices) {
        if (path == device.node || path == device.byId || path == device.byPath) {
            return &device;
        }
    }
    const std::string target = Resolved(path);
    for (const FoundDevice& device : m_devices) {
        if (target == Resolved(device.node)) {
            return &device;
        }
    }
    return nullptr;
}

} // namespace zelmor::comm

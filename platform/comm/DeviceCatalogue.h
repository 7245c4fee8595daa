#pragma once

#include "platform/comm/PortDevices.h"

#include <optional>
#include <string>
#include <vector>

namespace zelmor::comm {

// One device node as the system's device manager reports it, before the catalogue judges it.
struct DeviceRecord {
    DeviceKind kind = DeviceKind::Serial;
    std::string node;               // "/dev/ttyUSB0"; empty when the device has no node
    std::vector<std::string> links; // "/dev/serial/by-id/...", "/dev/serial/by-path/..."
    bool virtualDevice = false;     // no hardware behind it (a console, a virtual terminal)
    std::optional<int> portType;    // the UART type a serial core port reports; 0 is none
    std::string driver;             // "ftdi_sio", "cdc_acm", "serial8250", "parport_pc"
    // The USB device the node belongs to; empty for other buses.
    std::string vendorId;  // "0403"
    std::string productId; // "6001"
    std::string maker;     // "FTDI"
    std::string product;   // "FT232R USB UART"
    std::string serial;    // "A1B2C3"
};

// Where the records come from: the system (UdevDeviceSource) or a test's list.
class DeviceSource {
public:
    virtual ~DeviceSource() = default;
    // Every serial (tty) and parallel (ppdev) device node the system knows of, in any order.
    [[nodiscard]] virtual std::vector<DeviceRecord> Scan() const = 0;
};

// A device worth offering for a port, with the names it can be reached by.
struct FoundDevice {
    DeviceKind kind = DeviceKind::Serial;
    std::string node;
    std::string byId;   // the /dev/serial/by-id link when it names this device alone
    std::string byPath; // the /dev/serial/by-path link: the socket it is plugged into
    std::string driver;
    std::string vendorId;
    std::string productId;
    std::string maker;
    std::string product;
    std::string serial;
    std::optional<int> portType;

    // The name to store in the settings file: the link by id, which follows the adapter from
    // socket to socket; else the link by path, which at least survives a renumbering; else the
    // node.
    [[nodiscard]] std::string StableName() const;
    // What the device says about itself: "FT232R USB UART (A1B2C3)", "16550A UART".
    [[nodiscard]] std::string Description() const;
};

// The serial and parallel devices of the system worth offering: hardware only (no consoles or
// virtual terminals), legacy serial ports only where the kernel found a UART, sorted by node.
class DeviceCatalogue {
public:
    DeviceCatalogue() = default;
    explicit DeviceCatalogue(const std::vector<DeviceRecord>& records);
    [[nodiscard]] static DeviceCatalogue FromSource(const DeviceSource& source) {
        return DeviceCatalogue(source.Scan());
    }

    [[nodiscard]] const std::vector<FoundDevice>& Devices() const { return m_devices; }

    // The device that `path` reaches: its node, one of its links, or any path that resolves to
    // the same file; null when none does.
    [[nodiscard]] const FoundDevice* Find(const std::string& path) const;

private:
    std::vector<FoundDevice> m_devices;
};

} // namespace zelmor::comm

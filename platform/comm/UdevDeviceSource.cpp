/*
 * Lists the system's serial ports and parallel ports through libudev and turns each into a
 * DeviceRecord. Scan opens one udev context and enumerates subsystem "tty", then "ppdev". It
 * reopens every listed sys path as a device and hands it to Record, which gathers the node, its
 * links, the nearest ancestor's driver and the ids and strings of any USB device above it. UdevPtr
 * releases each context, enumeration and device it owns when its scope ends.
 */
#include "platform/comm/UdevDeviceSource.h"

#include <charconv>
#include <libudev.h>
#include <memory>
#include <string_view>

namespace zelmor::comm {
namespace {

// One deleter overloaded by handle type lets the single UdevPtr alias release all three kinds of
// libudev handle.
struct UdevDeleter {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_enumerate* enumeration) const { udev_enumerate_unref(enumeration); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// libudev getters give null for an absent value, which becomes an empty string here.
std::string Text(const char* value) {
    return value != nullptr ? std::string(value) : std::string();
}

std::string Attribute(udev_device* device, const char* name) {
    std::string value = Text(udev_device_get_sysattr_value(device, name));
    // Sysfs values end in a line break, so "0403\n" becomes "0403".
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) {
        value.pop_back();
    }
    return value;
}

std::optional<int> PortType(udev_device* device) {
    const std::string text = Attribute(device, "type");
    int type = 0;
    // The whole text must be a decimal integer: "4" gives 4, while "" or "4x" gives nullopt.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), type);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return type;
}

DeviceRecord Record(udev_device* device, DeviceKind kind) {
    DeviceRecord record;
    record.kind = kind;
    record.node = Text(udev_device_get_devnode(device));
    for (udev_list_entry* link = udev_device_get_devlinks_list_entry(device); link != nullptr;
         link = udev_list_entry_get_next(link)) {
        record.links.push_back(Text(udev_list_entry_get_name(link)));
    }
    // A console or virtual terminal sits under /sys/devices/virtual: no hardware behind it.
    record.virtualDevice =
        std::string_view(Text(udev_device_get_syspath(device))).find("/devices/virtual/") !=
        std::string_view::npos;
    // Only tty devices have a "type" attribute read, so parallel records keep an empty port type.
    if (kind == DeviceKind::Serial) {
        record.portType = PortType(device);
    }
    // The node's own device has no driver; the one it hangs off has (the USB interface, the
    // platform UART, the parallel port).
    for (udev_device* parent = udev_device_get_parent(device); parent != nullptr;
         parent = udev_device_get_parent(parent)) {
        // The nearest ancestor with a driver wins; with none, the driver stays empty.
        if (const char* driver = udev_device_get_driver(parent)) {
            record.driver = driver;
            break;
        }
    }
    // The parent is owned by the child: no unref.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    // Without a USB ancestor the ids and strings stay empty.
    if (usb != nullptr) {
        record.vendorId = Attribute(usb, "idVendor");
        record.productId = Attribute(usb, "idProduct");
        record.maker = Attribute(usb, "manufacturer");
        record.product = Attribute(usb, "product");
        record.serial = Attribute(usb, "serial");
    }
    return record;
}

} // namespace

std::vector<DeviceRecord> UdevDeviceSource::Scan() const {
    std::vector<DeviceRecord> records;
    const UdevPtr<udev> context(udev_new());
    // No context means an empty list, not an error.
    if (!context) {
        return records;
    }
    for (const auto& [subsystem, kind] :
         {std::pair{"tty", DeviceKind::Serial}, std::pair{"ppdev", DeviceKind::Parallel}}) {
        const UdevPtr<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
        // A subsystem whose enumeration cannot be built or scanned is skipped; the other is still
        // scanned.
        if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), subsystem) < 0 ||
            udev_enumerate_scan_devices(enumeration.get()) < 0) {
            continue;
        }
        for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumeration.get());
             entry != nullptr; entry = udev_list_entry_get_next(entry)) {
            // A sys path that no longer opens as a device is left out, so records may be fewer
            // than entries.
            const UdevPtr<udev_device> device(
                udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
            if (device) {
                records.push_back(Record(device.get(), kind));
            }
        }
    }
    return records;
}

} // namespace zelmor::comm

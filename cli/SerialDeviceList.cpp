/*
 * Lists each serial port Qt reports as its system path, with a description joined from the port's
 * description, manufacturer and serial number by ", ".
 */
#include "cli/SerialDeviceList.h"

#include <QSerialPortInfo>

namespace zelmor::cli {

std::vector<SerialDevice> ListSerialDevices() {
    std::vector<SerialDevice> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        QString description = info.description();
        // The manufacturer is skipped when the description already contains it. "USB Serial" with
        // manufacturer "Maker" and serial "A1" gives "USB Serial, Maker, A1".
        if (!info.manufacturer().isEmpty() && !description.contains(info.manufacturer())) {
            description += (description.isEmpty() ? "" : ", ") + info.manufacturer();
        }
        if (!info.serialNumber().isEmpty()) {
            description += (description.isEmpty() ? "" : ", ") + info.serialNumber();
        }
        devices.push_back({info.systemLocation().toStdString(), description.toStdString()});
    }
    return devices;
}

} // namespace zelmor::cli

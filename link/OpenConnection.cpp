#include "link/OpenConnection.h"

namespace zelmor::link {

bool OpenConnection(CLink& link, const ConnectionSettings& settings) {
    if (IsSerialPortName(settings.portName)) {
        link.SetPortKind(PortKind::Serial);
        link.SetSerialParams(settings.portName, static_cast<std::uint32_t>(settings.baudRate),
                             SerialParityCode(settings.parity), settings.dataBits,
                             settings.stopBits);
        if (link.OpenSerial() == 1) {
            link.SetBusyControl(LinkBusyControl(settings.busyControl));
            // Flow control the port cannot offer stays off without a word, but a switch the
            // device took and then dropped would leave the printer's line held or flooded.
            if (!link.SerialPort().RefusedSetting().empty()) {
                static_cast<void>(link.Stop());
                link.SetPortKind(PortKind::None);
            }
        }
    } else if (IsParallelPortName(settings.portName)) {
        link.SetPortKind(PortKind::Parallel);
        static_cast<void>(link.OpenParallel(settings.portName));
    } else {
        link.SetPortKind(PortKind::None);
    }
    return link.GetPortKind() != PortKind::None;
}

} // namespace zelmor::link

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

comm::OpenFailure ConnectionFailure(CLink& link, const ConnectionSettings& settings) {
    if (IsParallelPortName(settings.portName)) {
        return link.ParallelPort().LastOpenFailure();
    }
    comm::OpenFailure failure;
    if (!IsSerialPortName(settings.portName)) {
        failure.cause = comm::OpenCause::NotAPortName;
        return failure;
    }
    failure = link.SerialPort().LastOpenFailure();
    // The port opened and took the line settings, then dropped the flow control asked for.
    if (failure.cause == comm::OpenCause::None && !link.SerialPort().RefusedSetting().empty()) {
        failure.cause = comm::OpenCause::LineSettings;
        failure.setting = link.SerialPort().RefusedSetting();
    }
    return failure;
}

} // namespace zelmor::link

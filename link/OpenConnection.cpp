#include "link/OpenConnection.h"

#include "link/WinIoLibrary.h"
#include "platform/trace/Trace.h"

namespace zelmor::link {
namespace {

// The trace output is read by whoever supports the user, in English.
constexpr Language kTraceLanguage = Language::English;

// The serial port's parity codes: 0 keeps the port's, 1 odd, 2 even, 3 none.
std::int32_t SerialParity(LineParity parity) {
    switch (parity) {
    case LineParity::Odd:
        return 1;
    case LineParity::Even:
        return 2;
    case LineParity::None:
        return 3;
    case LineParity::Keep:
        break;
    }
    return 0;
}

// The link's busy-control codes: 0 none, then the flow kinds; any other code leaves the port's
// flow control as it is.
int BusyControlCode(FlowControl flow) {
    switch (flow) {
    case FlowControl::None:
        return 0;
    case FlowControl::XonXoff:
        return static_cast<int>(FlowKind::XonXoff);
    case FlowControl::DtrDsr:
        return static_cast<int>(FlowKind::DtrDsr);
    case FlowControl::RtsCts:
        return static_cast<int>(FlowKind::RtsCts);
    case FlowControl::Unchanged:
        break;
    }
    return -1;
}

bool Opened(CLink& link, const ConnectionSettings& settings) {
    if (IsSerialPortName(settings.portName)) {
        link.SetPortKind(PortKind::Serial);
        link.SetSerialParams(settings.portName, static_cast<std::uint32_t>(settings.baudRate),
                             SerialParity(settings.parity), settings.dataBits, settings.stopBits);
        if (link.OpenSerial() == 1) {
            link.SetBusyControl(BusyControlCode(settings.busyControl));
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

} // namespace

std::unique_ptr<CLink> MakeLink(std::unique_ptr<comm::CommDriver> serialDriver,
                                const std::filesystem::path& libraryDir,
                                const comm::PortDevices& devices, LinkOwner* owner) {
    auto link = std::make_unique<CLink>(
        std::move(serialDriver),
        std::make_unique<CParallelPort>(CWinIoLibrary(libraryDir), devices));
    link->SetOwner(owner);
    return link;
}

std::optional<comm::OpenFailure> OpenConnection(CLink& link, const ConnectionSettings& settings,
                                                const comm::PortDevices& devices) {
    if (Opened(link, settings)) {
        return std::nullopt;
    }
    const std::string& port = settings.portName;
    const bool parallel = IsParallelPortName(port);
    comm::OpenFailure failure;
    if (parallel) {
        failure = link.ParallelPort().LastOpenFailure();
    } else if (IsSerialPortName(port)) {
        failure = link.SerialPort().LastOpenFailure();
        // The port opened and took the line settings, then dropped the flow control asked for.
        if (failure.cause == comm::OpenCause::None && !link.SerialPort().RefusedSetting().empty()) {
            failure.cause = comm::OpenCause::LineSettings;
            failure.setting = link.SerialPort().RefusedSetting();
        }
    } else {
        failure.cause = comm::OpenCause::NotAPortName;
    }
    if (failure.devicePath.empty()) {
        failure.devicePath = devices.DeviceFor(port);
    }
    Trace("connection to \"" + port + "\" (" + failure.devicePath + ") could not be opened: " +
          comm::OpenFailureText(failure, parallel, kTraceLanguage) + "\n");
    static_cast<void>(link.Stop());
    link.SetPortKind(PortKind::None);
    return failure;
}

} // namespace zelmor::link

#pragma once

#include "platform/text/Language.h"

#include <string>

namespace zelmor {

namespace profile {
class ProfileFile;
}

// The parity chosen for a serial line; Keep leaves the port's own.
enum class LineParity { Keep, None, Even, Odd };

// The flow control chosen for a serial line. The connection dialog offers None, DtrDsr and
// XonXoff; a settings file may also hold RtsCts or Unchanged (the port's flow is left as it is),
// which pass through to the line as they are.
enum class FlowControl { None, DtrDsr, XonXoff, RtsCts, Unchanged };

// The connection choice. Section "InitialConnect" stores parity and flow control as the codes of
// the connection dialog's rows; they become the types above where the file is read and codes
// again where it is written, and nowhere else.
struct ConnectionSettings {
    std::string portName; // "COM1".."COM8", "LPT1".."LPT3", or empty when none was chosen
    std::string lptName;  // the parallel port last chosen
    std::string comName;  // the serial port last chosen
    int baudRate = 0;     // bits per second
    LineParity parity = LineParity::Keep;
    int stopBits = 0; // 1 or 2; 0 keeps the port's setting
    int dataBits = 0; // 8 or 7; 0 keeps the port's setting
    FlowControl busyControl = FlowControl::None;
    Language language = Language::Japanese; // read, never written: only the user edits it

    bool operator==(const ConnectionSettings&) const = default;
};

// The connection dialog's choice taken into `settings`: the port and its line, and of the two
// remembered port names only the chosen kind's, so that the other stays as it was. The language
// is not the dialog's to change.
void TakeConnectionChoice(ConnectionSettings& settings, const ConnectionSettings& chosen);

// A serial connection is named "COM…", a parallel one "LPT…"; "COM" is tested first.
[[nodiscard]] inline bool IsSerialPortName(const std::string& name) {
    return name.find("COM") != std::string::npos;
}
[[nodiscard]] inline bool IsParallelPortName(const std::string& name) {
    return !IsSerialPortName(name) && name.find("LPT") != std::string::npos;
}

// Reads section "InitialConnect" in the order the program always has; absent keys read as
// empty names and zero codes.
[[nodiscard]] ConnectionSettings LoadInitialConnect(const std::string& settingsPath);
// The same from a settings file already loaded.
[[nodiscard]] ConnectionSettings LoadInitialConnect(const profile::ProfileFile& file);

// Writes section "InitialConnect" into the settings file object (never "Language", which only
// the user edits); the file changes at its Save. Does nothing when no port is chosen, so a
// cancelled choice keeps the stored one.
void SaveInitialConnect(const ConnectionSettings& settings, profile::ProfileFile& settingsFile);

// The settings file's codes. "PARITYBT": 0 keep, 1 even, 2 odd, 3 none. "BUSYCTRL": 0 none,
// 1 DTR/DSR, 2 XON/XOFF, 3 RTS/CTS, 4 unchanged. A code outside them reads as none, the row the
// connection dialog shows for it.
[[nodiscard]] bool IsParityCode(int code);
[[nodiscard]] bool IsFlowCode(int code);
[[nodiscard]] LineParity ParityFromCode(int code);
[[nodiscard]] int ParityCode(LineParity parity);
[[nodiscard]] FlowControl FlowFromCode(int code);
[[nodiscard]] int FlowCode(FlowControl flow);

} // namespace zelmor

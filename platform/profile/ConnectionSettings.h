#pragma once

#include <string>

namespace zelmor {

namespace profile {
class ProfileFile;
}

// The connection choice as section "InitialConnect" stores it. The numeric codes are those of
// the connection dialog's rows (see ConnectDialog); the main window translates them for the line.
struct ConnectionSettings {
    std::string portName; // "COM1".."COM8", "LPT1".."LPT3", or empty when none was chosen
    std::string lptName;  // the parallel port last chosen
    std::string comName;  // the serial port last chosen
    int baudRate = 0;     // bits per second
    int parity = 0;       // 3 none, 1 the "Even" row, 2 the "Odd" row; 0 keeps the port's parity
    int stopBits = 0;     // 1 or 2; 0 keeps the port's setting
    int dataBits = 0;     // 8 or 7; 0 keeps the port's setting
    int busyControl = 0;  // 0 none, 1 the "DTR/DSR" row, 2 the "XON/XOFF" row
    int language = 0;     // 0 Japanese, any other value English

    bool operator==(const ConnectionSettings&) const = default;
};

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

// The stored codes are the connection dialog's rows; the serial port numbers them otherwise.
// Parity: the "Even" row (1) is the port's even parity (2), the "Odd" row (2) its odd parity
// (1); none (3) and keep-current (0) are the same on both sides.
[[nodiscard]] int SerialParityCode(int storedParity);

// Flow control: the "DTR/DSR" row (1) is the link's kind 2, the "XON/XOFF" row (2) its kind 1;
// none (0) and every other code pass unchanged.
[[nodiscard]] int LinkBusyControl(int storedBusyControl);

} // namespace zelmor

/*
 * Reads and writes the section "InitialConnect" of a settings file as a ConnectionSettings value.
 * Parity and flow control are stored as integer codes, and two tables hold each type's value at
 * the index of its code. Load and Save convert through these tables. TakeConnectionChoice merges a
 * dialog's choice into settings already loaded, before they are saved.
 */
#include "platform/profile/ConnectionSettings.h"

#include "platform/profile/ProfileFile.h"
#include "platform/profile/ProfileSection.h"
#include "platform/trace/Trace.h"

#include <cstddef>

namespace zelmor {

ConnectionSettings LoadInitialConnect(const std::string& settingsPath) {
    // Builds a ProfileFile from the path and reads through the overload below.
    return LoadInitialConnect(profile::ProfileFile(settingsPath));
}

ConnectionSettings LoadInitialConnect(const profile::ProfileFile& file) {
    CProfileSection section;
    section.SetSection("InitialConnect", file);
    ConnectionSettings settings;
    // Language is read here but never written by SaveInitialConnect.
    settings.language = LanguageFromCode(section.GetInt("Language", 0));
    section.GetString("PORT____", settings.portName);
    settings.baudRate = section.GetInt("BAUDRATE", 0);
    settings.parity = ParityFromCode(section.GetInt("PARITYBT", 0));
    settings.stopBits = section.GetInt("STOP_BIT", 0);
    settings.dataBits = section.GetInt("DATALENG", 0);
    settings.busyControl = FlowFromCode(section.GetInt("BUSYCTRL", 0));
    section.GetString("LPT_____", settings.lptName);
    section.GetString("COM_____", settings.comName);
    return settings;
}

void TakeConnectionChoice(ConnectionSettings& settings, const ConnectionSettings& chosen) {
    settings.portName = chosen.portName;
    settings.baudRate = chosen.baudRate;
    settings.parity = chosen.parity;
    settings.stopBits = chosen.stopBits;
    settings.dataBits = chosen.dataBits;
    settings.busyControl = chosen.busyControl;
    // The test runs on the port name just copied. With "LPT1" only lptName is copied and comName
    // keeps its old value. A name of neither kind copies neither.
    if (IsSerialPortName(settings.portName)) {
        settings.comName = chosen.comName;
    } else if (IsParallelPortName(settings.portName)) {
        settings.lptName = chosen.lptName;
    }
}

void SaveInitialConnect(const ConnectionSettings& settings, profile::ProfileFile& settingsFile) {
    // An empty port name writes no key at all, leaving the stored section as it was.
    if (settings.portName.empty()) {
        return;
    }
    CProfileSection section;
    section.SetSection("InitialConnect", settingsFile);
    bool written = section.WriteString("PORT____", settings.portName);
    // The call comes before "&& written", so every key is still written after an earlier write
    // returns false.
    written = section.WriteInt("BAUDRATE", settings.baudRate) && written;
    written = section.WriteInt("PARITYBT", ParityCode(settings.parity)) && written;
    written = section.WriteInt("STOP_BIT", settings.stopBits) && written;
    written = section.WriteInt("DATALENG", settings.dataBits) && written;
    written = section.WriteInt("BUSYCTRL", FlowCode(settings.busyControl)) && written;
    written = section.WriteString("LPT_____", settings.lptName) && written;
    written = section.WriteString("COM_____", settings.comName) && written;
    // One trace line reports any failed write.
    if (!written) {
        Trace("InitialConnect: a port name with a line break was not written to " +
              settingsFile.Path() + "\n");
    }
}

namespace {

// Each type's value in the position of its code.
constexpr LineParity kParityCodes[] = {LineParity::Keep, LineParity::Even, LineParity::Odd,
                                       LineParity::None};
// The position is the code: kFlowCodes[3] is RtsCts, so FlowCode(RtsCts) gives 3.
constexpr FlowControl kFlowCodes[] = {FlowControl::None, FlowControl::DtrDsr, FlowControl::XonXoff,
                                      FlowControl::RtsCts, FlowControl::Unchanged};

template <typename T, std::size_t N>
bool IsCode(const T (&)[N], int code) {
    // For parity, codes 0..3 pass, while -1 and 4 fail.
    return code >= 0 && static_cast<std::size_t>(code) < N;
}

template <typename T, std::size_t N>
int CodeOf(const T (&codes)[N], T value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (codes[i] == value) {
            return static_cast<int>(i);
        }
    }
    // A value missing from the table is written as code 0.
    return 0;
}

} // namespace

bool IsParityCode(int code) {
    return IsCode(kParityCodes, code);
}

bool IsFlowCode(int code) {
    return IsCode(kFlowCodes, code);
}

LineParity ParityFromCode(int code) {
    // Code 2 gives Odd; an out-of-range code such as 7 gives None, not Keep.
    return IsParityCode(code) ? kParityCodes[code] : LineParity::None;
}

int ParityCode(LineParity parity) {
    return CodeOf(kParityCodes, parity);
}

FlowControl FlowFromCode(int code) {
    // An out-of-range code such as 9 gives None.
    return IsFlowCode(code) ? kFlowCodes[code] : FlowControl::None;
}

int FlowCode(FlowControl flow) {
    return CodeOf(kFlowCodes, flow);
}

} // namespace zelmor

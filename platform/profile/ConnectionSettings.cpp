#include "platform/profile/ConnectionSettings.h"

#include "platform/profile/ProfileSection.h"

namespace zelmor {

ConnectionSettings LoadInitialConnect(const std::string& settingsPath) {
    CProfileSection section;
    section.SetSection("InitialConnect", settingsPath);
    ConnectionSettings settings;
    settings.language = section.GetInt("Language", 0);
    section.GetString("PORT____", settings.portName);
    settings.baudRate = section.GetInt("BAUDRATE", 0);
    settings.parity = section.GetInt("PARITYBT", 0);
    settings.stopBits = section.GetInt("STOP_BIT", 0);
    settings.dataBits = section.GetInt("DATALENG", 0);
    settings.busyControl = section.GetInt("BUSYCTRL", 0);
    section.GetString("LPT_____", settings.lptName);
    section.GetString("COM_____", settings.comName);
    return settings;
}

void SaveInitialConnect(const ConnectionSettings& settings, const std::string& settingsPath) {
    if (settings.portName.empty()) {
        return;
    }
    CProfileSection section;
    section.SetSection("InitialConnect", settingsPath);
    // A failed write leaves the earlier file whole; there is nobody to tell at close.
    section.WriteString("PORT____", settings.portName);
    section.WriteInt("BAUDRATE", settings.baudRate);
    section.WriteInt("PARITYBT", settings.parity);
    section.WriteInt("STOP_BIT", settings.stopBits);
    section.WriteInt("DATALENG", settings.dataBits);
    section.WriteInt("BUSYCTRL", settings.busyControl);
    section.WriteString("LPT_____", settings.lptName);
    section.WriteString("COM_____", settings.comName);
}

int SerialParityCode(int storedParity) {
    switch (storedParity) {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return storedParity;
    }
}

int LinkBusyControl(int storedBusyControl) {
    switch (storedBusyControl) {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return storedBusyControl;
    }
}

} // namespace zelmor

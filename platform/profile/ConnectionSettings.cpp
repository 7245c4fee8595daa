#include "platform/profile/ConnectionSettings.h"

#include "platform/profile/ProfileFile.h"
#include "platform/profile/ProfileSection.h"
#include "platform/trace/Trace.h"

namespace zelmor {

ConnectionSettings LoadInitialConnect(const std::string& settingsPath) {
    return LoadInitialConnect(profile::ProfileFile(settingsPath));
}

ConnectionSettings LoadInitialConnect(const profile::ProfileFile& file) {
    CProfileSection section;
    section.SetSection("InitialConnect", file);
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

void SaveInitialConnect(const ConnectionSettings& settings, profile::ProfileFile& settingsFile) {
    if (settings.portName.empty()) {
        return;
    }
    CProfileSection section;
    section.SetSection("InitialConnect", settingsFile);
    bool written = section.WriteString("PORT____", settings.portName);
    written = section.WriteInt("BAUDRATE", settings.baudRate) && written;
    written = section.WriteInt("PARITYBT", settings.parity) && written;
    written = section.WriteInt("STOP_BIT", settings.stopBits) && written;
    written = section.WriteInt("DATALENG", settings.dataBits) && written;
    written = section.WriteInt("BUSYCTRL", settings.busyControl) && written;
    written = section.WriteString("LPT_____", settings.lptName) && written;
    written = section.WriteString("COM_____", settings.comName) && written;
    if (!written) {
        Trace("InitialConnect: a port name with a line break was not written to " +
              settingsFile.Path() + "\n");
    }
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

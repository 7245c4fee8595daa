#pragma once

#include "platform/comm/DeviceCatalogue.h"
#include "platform/comm/PortDevices.h"
#include "platform/profile/ConnectionSettings.h"
#include "platform/ui/DialogBase.h"

#include <memory>
#include <span>

namespace zelmor {

// The connection settings dialog: serial line (port, speed, data length, parity, stop bits,
// flow control) or parallel port. It edits `m_settings`, which the caller fills before DoModal
// and reads back after IDOK; it opens no port and touches no file. Under each port list a line
// names the device the chosen port maps to; "Devices..." edits the mapping `m_portDevices`,
// which the caller fills before DoModal and takes back after it whatever its result, since the
// mapping dialog's OK already confirmed it.
class CConnectDialog : public ui::DialogBase {
    Q_OBJECT
public:
    // Value tables, ended by -1; a value's position is the row of the list that shows it.
    static constexpr int kBaudRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200, -1};
    static constexpr int kParityCodes[] = {3, 1, 2, -1};
    static constexpr int kStopBitCodes[] = {1, 2, -1};
    static constexpr int kDataLengths[] = {8, 7, -1};

    explicit CConnectDialog(QWidget* parent = nullptr);

    // The position of the first entry equal to `value`, scanning up to the -1 end; 0 when the
    // value is not in the table.
    [[nodiscard]] static int IndexOfValue(std::span<const int> table, int value);

    ConnectionSettings m_settings;
    comm::PortDevices m_portDevices;
    // Where the devices are found, each time the dialog opens; the system's when null.
    std::shared_ptr<const comm::DeviceSource> m_deviceSource;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id, int code, int param) override;

private:
    void SetTexts();
    void FindDevices();
    // Shows the device that the port chosen in each list maps to.
    void UpdateDeviceLines();
    [[nodiscard]] QString DeviceLine(const std::string& portName) const;
    void OnDevicesButton();
    void OnInterfaceSelect();
    void EnableSerialFields(bool serial);
    // Enables or disables a list; a list that a radio button turns on without a row selected
    // selects its first row.
    void EnableList(int listId, bool enable);
    // The table entry of the selected row of `listId`, or `current` when no row is selected.
    int SelectedValue(int listId, std::span<const int> table, int current) const;

    comm::DeviceCatalogue m_catalogue;
};

} // namespace zelmor

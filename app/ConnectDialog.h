#pragma once

#include "platform/profile/ConnectionSettings.h"
#include "platform/ui/DialogBase.h"

#include <span>

namespace zelmor {

// The connection settings dialog: serial line (port, speed, data length, parity, stop bits,
// flow control) or parallel port. It edits `m_settings`, which the caller fills before DoModal
// and reads back after IDOK; it opens no port and touches no file.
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

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCommand(int id, int code, int param) override;

private:
    void SetTexts();
    void OnInterfaceSelect();
    void EnableSerialFields(bool serial);
    // Enables or disables a list; a list that a radio button turns on without a row selected
    // selects its first row.
    void EnableList(int listId, bool enable);
    // The table entry of the selected row of `listId`, or `current` when no row is selected.
    int SelectedValue(int listId, std::span<const int> table, int current) const;
};

} // namespace zelmor

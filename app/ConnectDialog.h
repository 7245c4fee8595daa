#pragma once

#include "link/PrinterSearch.h"
#include "platform/comm/CommDriverFactory.h"
#include "platform/comm/DeviceCatalogue.h"
#include "platform/comm/PortDevices.h"
#include "platform/profile/ConnectionSettings.h"
#include "platform/ui/DialogBase.h"

#include <chrono>
#include <memory>
#include <span>
#include <thread>

namespace zelmor {

// The connection settings dialog: serial line (port, speed, data length, parity, stop bits,
// flow control) or parallel port. It edits `m_settings`, which the caller fills before DoModal
// and reads back after IDOK; it opens no port and touches no file. Under each port list a line
// names the device the chosen port maps to; "Devices..." edits the mapping `m_portDevices`,
// which the caller fills before DoModal and takes back after it whatever its result, since the
// mapping dialog's OK already confirmed it.
//
// "Search..." runs the printer search (link::PrinterSearch) on a thread of its own over the
// COM ports, the chosen one first, starting from the line settings the lists show; each try is
// shown under the serial group as it ends, and a printer found fills the lists. While it runs,
// the button and Cancel stop it, and nothing else of the dialog can be changed.
class CConnectDialog : public ui::DialogBase {
    Q_OBJECT
public:
    // Value tables, ended by -1; a value's position is the row of the list that shows it.
    static constexpr int kBaudRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200, -1};
    static constexpr int kStopBitCodes[] = {1, 2, -1};
    static constexpr int kDataLengths[] = {8, 7, -1};
    // The parity and flow-control lists' rows.
    static constexpr LineParity kParityRows[] = {LineParity::None, LineParity::Even,
                                                 LineParity::Odd};
    static constexpr FlowControl kFlowRows[] = {FlowControl::None, FlowControl::DtrDsr,
                                                FlowControl::XonXoff};

    explicit CConnectDialog(QWidget* parent = nullptr);
    ~CConnectDialog() override;

    // The position of the first entry equal to `value`, scanning up to the -1 end; 0 when the
    // value is not in the table.
    [[nodiscard]] static int IndexOfValue(std::span<const int> table, int value);

    ConnectionSettings m_settings;
    comm::PortDevices m_portDevices;
    // Where the devices are found, each time the dialog opens; the system's when null.
    std::shared_ptr<const comm::DeviceSource> m_deviceSource;
    // Makes the drivers of the search's tries, locking the devices as the connection does; a
    // termios driver without a lock file when empty.
    comm::CommDriverFactory m_makeDriver;
    // How long a printer may take to begin its answer to a search's request.
    std::chrono::milliseconds m_searchWait{300};

    [[nodiscard]] bool Searching() const { return m_search != nullptr; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    void OnCommand(int id, int code, int param) override;

private:
    void SetTexts();
    void FindDevices();
    // Shows the device that the port chosen in each list maps to.
    void UpdateDeviceLines();
    [[nodiscard]] QString DeviceLine(const std::string& portName) const;
    void OnDevicesButton();
    void StartSearch();
    // Stops a running search and waits for its thread; the port gets its settings back.
    void StopSearch();
    void OnSearchTry(const link::SearchTry& tried);
    void OnSearchEnded(const link::SearchResult& result);
    // Fills the lists with what was found.
    void ShowFound(const link::SearchTry& found);
    // Everything but the search button (and Cancel) is locked while a search runs.
    void LockForSearch(bool searching);
    [[nodiscard]] QString TryText(const link::SearchTry& tried) const;
    void OnInterfaceSelect();
    void EnableSerialFields(bool serial);
    // Enables or disables a list; a list that a radio button turns on without a row selected
    // selects its first row.
    void EnableList(int listId, bool enable);
    // The table entry of the selected row of `listId`, or `current` when no row is selected.
    int SelectedValue(int listId, std::span<const int> table, int current) const;
    // The row's entry of `rows`; `current` when the list has no row selected.
    template <typename T>
    T SelectedRow(int listId, std::span<const T> rows, T current) const;

    comm::DeviceCatalogue m_catalogue;
    std::unique_ptr<link::PrinterSearch> m_search;
    std::thread m_searchThread;
};

} // namespace zelmor

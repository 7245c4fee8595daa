/*
 * Runs the connection settings dialog. OnInitDialog fills the lists and selects the rows that
 * match m_settings, and OnOK writes the chosen rows back into m_settings. The lines under the port
 * lists name the device that each chosen port maps to. The value tables give each row's value by
 * its position, so a list's rows and its table must stay in the same order. A printer search runs
 * on a thread of its own and reports each try, and its end, through queued calls on the dialog's
 * thread; StopSearch joins that thread and is called from Cancel, OnDestroy and the destructor.
 */
#include "app/ConnectDialog.h"

#include "app/PortMappingDialog.h"
#include "platform/comm/TermiosDriver.h"
#include "platform/comm/UdevDeviceSource.h"
#include "platform/text/Catalogue.h"

#include <QFontMetrics>
#include <QMetaObject>
#include <QStringList>
#include <algorithm>
#include <filesystem>

namespace zelmor {
namespace {

// Control ids of template 202; the labels 4001 to 4007 are set by number in SetTexts.
enum ControlId : int {
    kParallelRadio = 7000,
    kSerialRadio = 7001,
    kComList = 7003,
    kStopBitList = 7004,
    kBaudList = 7005,
    kDataLengthList = 7006,
    kParityList = 7007,
    kFlowList = 7008,
    kLptList = 7009,
    kComDeviceLine = 7010,
    kLptDeviceLine = 7011,
    kDevicesButton = 7012,
    kSearchButton = 7013,
    kSearchLine = 7014,
};

// The lists that only a serial port uses; they are enabled, disabled and locked together.
constexpr int kSerialLists[] = {kComList,    kBaudList,    kDataLengthList,
                                kParityList, kStopBitList, kFlowList};

// Row i names port COM(i+1); OnOK, the search and the device lines build port names from the row
// this way.
const QStringList kComRows = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};
// kBaudRates holds two rates more than this list has rows; ShowFound leaves the list as it is for
// those two rates.
const QStringList kBaudRows = {"  2400", "  4800", "  9600", " 19200", " 38400"};
const QStringList kDataLengthRows = {"8bit", "7bit"};
const QStringList kStopBitRows = {"1bit", "2bit"};

// The decimal value of the leading digits of `text`; 0 when it starts with no digit.
int LeadingNumber(const std::string& text) {
    int value = 0;
    for (const char c : text) {
        // Stopping once the value passes 100000 keeps the result at most 1000009, so more digits
        // cannot overflow. For example, "12a" gives 12 and "x3" gives 0.
        if (c < '0' || c > '9' || value > 100000) {
            break;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The characters after the three-letter prefix ("COM", "LPT"), or empty for a shorter name.
std::string NumberText(const std::string& name) {
    // Together with LeadingNumber, "COM12" gives 12 and so row 11 of the COM list.
    return name.size() > 3 ? name.substr(3) : std::string();
}

// The parity, flow and LPT lists each have exactly three rows, taken from the language's texts.
QStringList Rows(const char* const (&rows)[3]) {
    return {QString::fromUtf8(rows[0]), QString::fromUtf8(rows[1]), QString::fromUtf8(rows[2])};
}

// The row that shows `value`, or -1 when no row does.
template <typename T>
int RowOf(std::span<const T> rows, T value) {
    const auto found = std::find(rows.begin(), rows.end(), value);
    return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

} // namespace

// The caller sets m_settings, m_portDevices and the other public members after construction and
// before DoModal.
CConnectDialog::CConnectDialog(QWidget* parent) : ui::DialogBase(202, parent) {}

// Stops a search that is still running, so its thread is joined before the members it uses go
// away.
CConnectDialog::~CConnectDialog() {
    StopSearch();
}

// The scan stops at the -1 end or at the span's end. A missing value maps to row 0, so a stored
// speed of 1200 selects the 2400 row.
int CConnectDialog::IndexOfValue(std::span<const int> table, int value) {
    for (size_t i = 0; i < table.size() && table[i] != -1; ++i) {
        if (table[i] == value) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

bool CConnectDialog::OnInitDialog() {
    // The lists must have their rows before any SetCurSel below, and the device catalogue must be
    // read before UpdateDeviceLines at the end.
    SetTexts();
    FindDevices();

    std::string comNumber = NumberText(m_settings.comName);
    const std::string lptNumber = NumberText(m_settings.lptName);

    bool serial = true;
    if (IsSerialPortName(m_settings.portName)) {
        serial = true;
    } else if (IsParallelPortName(m_settings.portName)) {
        serial = false;
    } else {
        // A name that is neither serial nor parallel opens the dialog on serial with COM1
        // selected, whatever comName held.
        comNumber = "1";
    }
    CheckItem(kSerialRadio, serial);
    CheckItem(kParallelRadio, !serial);

    // Port number n selects row n-1; a name with no digits gives -1, the no-row case that
    // EnableList and OnOK handle.
    SetCurSel(kComList, LeadingNumber(comNumber) - 1);
    SetCurSel(kBaudList, IndexOfValue(kBaudRates, m_settings.baudRate));
    // A parity no row shows (the port's own) selects the first row.
    SetCurSel(kParityList, std::max(RowOf<LineParity>(kParityRows, m_settings.parity), 0));
    SetCurSel(kStopBitList, IndexOfValue(kStopBitCodes, m_settings.stopBits));
    SetCurSel(kDataLengthList, IndexOfValue(kDataLengths, m_settings.dataBits));
    // A flow control without a row (RTS/CTS, or the port's own) selects none and is kept.
    SetCurSel(kFlowList, RowOf<FlowControl>(kFlowRows, m_settings.busyControl));
    SetCurSel(kLptList, LeadingNumber(lptNumber) - 1);

    // Only the chosen interface's lists are enabled; the other group keeps its selection while
    // disabled.
    EnableSerialFields(serial);
    UpdateDeviceLines();
    return true;
}

// Rescans the devices on each call, at open and before the mapping dialog, so a device plugged in
// meanwhile is listed.
void CConnectDialog::FindDevices() {
    if (m_deviceSource) {
        m_catalogue = comm::DeviceCatalogue::FromSource(*m_deviceSource);
    } else {
        m_catalogue = comm::DeviceCatalogue::FromSource(comm::UdevDeviceSource());
    }
}

// Three outcomes. A catalogued device shows its node and description, an existing path outside the
// catalogue shows only the path, and anything else fills the no-device text with the path.
QString CConnectDialog::DeviceLine(const std::string& portName) const {
    const std::string path = m_portDevices.DeviceFor(portName);
    if (const comm::FoundDevice* device = m_catalogue.Find(path)) {
        return QString::fromStdString(device->node + " - " + device->Description());
    }
    // A device outside the catalogue (a link to a pseudo-terminal) is still a device.
    std::error_code error;
    // The error_code overload makes a path that cannot be checked count as absent instead of
    // throwing.
    if (!path.empty() && std::filesystem::exists(path, error)) {
        return QString::fromStdString(path);
    }
    const text::ConnectTexts& t = text::kConnectTexts.In(m_settings.language);
    return QString::fromUtf8(t.noDevice).arg(QString::fromStdString(path));
}

void CConnectDialog::UpdateDeviceLines() {
    // Each line is paired with its list and the prefix that, with the row, rebuilds the port name:
    // row 2 of the COM list gives COM3.
    const std::pair<int, std::pair<int, const char*>> lines[] = {
        {kComDeviceLine, {kComList, "COM"}},
        {kLptDeviceLine, {kLptList, "LPT"}},
    };
    for (const auto& [lineId, list] : lines) {
        const int row = GetCurSel(list.first);
        // A list with no selection shows an empty line.
        const QString text =
            row < 0 ? QString() : DeviceLine(list.second + std::to_string(row + 1));
        // A long description is cut at the line's end; the whole text stays in the tip.
        QWidget* line = item(lineId);
        SetItemText(lineId,
                    QFontMetrics(line->font()).elidedText(text, Qt::ElideRight, line->width()));
        line->setToolTip(text);
    }
}

void CConnectDialog::OnDevicesButton() {
    FindDevices();
    // The mapping dialog edits a copy of the mapping. Only its OK replaces m_portDevices, and the
    // device lines are refreshed either way.
    CPortMappingDialog mapping(m_catalogue, m_settings.language, this);
    mapping.m_portDevices = m_portDevices;
    if (mapping.DoModal() == ui::IDOK) {
        m_portDevices = mapping.m_portDevices;
    }
    UpdateDeviceLines();
}

int CConnectDialog::SelectedValue(int listId, std::span<const int> table, int current) const {
    const int row = GetCurSel(listId);
    // A list can be left without a row when the stored value had none; keep that value
    // rather than reading past the table.
    if (row < 0 || static_cast<size_t>(row) >= table.size() || table[row] == -1) {
        return current;
    }
    // For example, row 2 of the speed list gives 9600.
    return table[row];
}

template <typename T>
T CConnectDialog::SelectedRow(int listId, std::span<const T> rows, T current) const {
    const int row = GetCurSel(listId);
    // No -1 end marker is used here; the span's size is the bound.
    return row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[row] : current;
}

// Only the chosen interface's fields are written, so with parallel chosen the serial line settings
// stay as they were. A chosen row also becomes the remembered comName or lptName; with no row, the
// remembered name is used as it stands.
void CConnectDialog::OnOK() {
    if (IsItemChecked(kSerialRadio)) {
        const int comRow = GetCurSel(kComList);
        if (comRow >= 0) {
            m_settings.portName = "COM" + std::to_string(comRow + 1);
            m_settings.comName = m_settings.portName;
        } else {
            m_settings.portName = m_settings.comName;
        }
        m_settings.baudRate = SelectedValue(kBaudList, kBaudRates, m_settings.baudRate);
        m_settings.parity = SelectedRow<LineParity>(kParityList, kParityRows, m_settings.parity);
        m_settings.stopBits = SelectedValue(kStopBitList, kStopBitCodes, m_settings.stopBits);
        m_settings.dataBits = SelectedValue(kDataLengthList, kDataLengths, m_settings.dataBits);
        m_settings.busyControl =
            SelectedRow<FlowControl>(kFlowList, kFlowRows, m_settings.busyControl);
    } else {
        const int lptRow = GetCurSel(kLptList);
        if (lptRow >= 0) {
            m_settings.portName = "LPT" + std::to_string(lptRow + 1);
            m_settings.lptName = m_settings.portName;
        } else {
            m_settings.portName = m_settings.lptName;
        }
    }
    ui::DialogBase::OnOK();
}

void CConnectDialog::OnCancel() {
    // Cancel (and Escape) stops a search first; the dialog stays.
    if (Searching()) {
        StopSearch();
        return;
    }
    ui::DialogBase::OnCancel();
}

// Stops the search when the window is destroyed. StopSearch returns at once when no search runs,
// so the later call from the destructor does nothing.
void CConnectDialog::OnDestroy() {
    StopSearch();
}

void CConnectDialog::StartSearch() {
    if (Searching()) {
        return;
    }
    // The line format comes from what the lists show, so a search can run before OK; flow control
    // and the other fields come from m_settings unchanged.
    ConnectionSettings shown = m_settings;
    shown.baudRate = SelectedValue(kBaudList, kBaudRates, shown.baudRate);
    shown.parity = SelectedRow<LineParity>(kParityList, kParityRows, shown.parity);
    shown.stopBits = SelectedValue(kStopBitList, kStopBitCodes, shown.stopBits);
    shown.dataBits = SelectedValue(kDataLengthList, kDataLengths, shown.dataBits);

    link::SearchPlan plan;
    plan.current = link::StoredLineFormat(shown);
    plan.answerWait = m_searchWait;
    // The chosen port is tried first and then the rest in order: with row 2 chosen the order is
    // COM3, COM1, COM2, COM4 to COM8. With no row chosen it is COM1 to COM8.
    const int chosen = GetCurSel(kComList);
    std::vector<std::string> names;
    if (chosen >= 0) {
        names.push_back("COM" + std::to_string(chosen + 1));
    }
    for (int row = 0; row < static_cast<int>(kComRows.size()); ++row) {
        if (row != chosen) {
            names.push_back("COM" + std::to_string(row + 1));
        }
    }
    for (const std::string& name : names) {
        // Each port carries its name twice, along with the device it maps to at this moment.
        plan.ports.push_back({name, name, m_portDevices.DeviceFor(name)});
    }

    // Both the mapping and the factory are captured by value, so drivers made on the search thread
    // read no member of the dialog.
    const comm::PortDevices devices = m_portDevices;
    m_search = std::make_unique<link::PrinterSearch>(
        [devices,
         makeDriver = m_makeDriver](const link::SearchPort&) -> std::unique_ptr<comm::CommDriver> {
            if (makeDriver) {
                return makeDriver(devices);
            }
            return std::make_unique<comm::TermiosDriver>(devices);
        },
        link::MonotonicClock());
    // Locks the dialog before the thread starts, so no control can change while the search reads
    // its plan.
    LockForSearch(true);
    // The search reports from its own thread; the calls queued on the dialog are dropped if the
    // dialog goes first (it stops the search before).
    m_searchThread = std::thread([this, plan, search = m_search.get()] {
        // Each try is copied into a queued call, so OnSearchTry runs on the dialog's thread; the
        // result is sent the same way once Run returns. m_search keeps ownership of the search the
        // thread uses.
        const link::SearchResult result = search->Run(plan, [this](const link::SearchTry& tried) {
            QMetaObject::invokeMethod(
                this, [this, tried] { OnSearchTry(tried); }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            this, [this, result] { OnSearchEnded(result); }, Qt::QueuedConnection);
    });
}

void CConnectDialog::StopSearch() {
    if (!m_search) {
        return;
    }
    // Cancel asks Run to return and join waits for it; the search is released only after its
    // thread no longer uses it. A result still queued then finds Searching false and is ignored.
    m_search->Cancel();
    if (m_searchThread.joinable()) {
        m_searchThread.join();
    }
    m_search.reset();
    const text::ConnectTexts& t = text::kConnectTexts.In(m_settings.language);
    SetItemText(kSearchLine, QString::fromUtf8(t.stopped));
    LockForSearch(false);
}

QString CConnectDialog::TryText(const link::SearchTry& tried) const {
    const text::ConnectTexts& t = text::kConnectTexts.In(m_settings.language);
    const QString port = QString::fromStdString(tried.port.name);
    // A port that could not be opened, with no line format tried, is described by its open
    // failure.
    if (tried.outcome == link::TryOutcome::NoPort && !tried.format) {
        return QString::fromUtf8(t.noPort).arg(
            port, QString::fromStdString(
                      comm::OpenFailureText(tried.openFailure, false, m_settings.language)));
    }
    const QString settings =
        tried.format ? QString::fromStdString(comm::ToText(*tried.format)) : QString();
    // The outcome text is picked by the enum's value, so the outcomes texts must follow the enum's
    // order.
    return port + " " + settings + ": " +
           QString::fromUtf8(t.outcomes[static_cast<int>(tried.outcome)]);
}

void CConnectDialog::OnSearchTry(const link::SearchTry& tried) {
    // Tries queued before a stop can arrive after it and are dropped.
    if (!Searching()) {
        return; // stopped meanwhile; its line says so
    }
    const text::ConnectTexts& t = text::kConnectTexts.In(m_settings.language);
    SetItemText(kSearchLine, QString::fromUtf8(t.searching).arg(TryText(tried)));
}

void CConnectDialog::OnSearchEnded(const link::SearchResult& result) {
    if (!Searching()) {
        return;
    }
    // The result is queued as the thread's last act, so this join waits only for the thread to
    // finish.
    if (m_searchThread.joinable()) {
        m_searchThread.join();
    }
    m_search.reset();
    LockForSearch(false);
    const text::ConnectTexts& t = text::kConnectTexts.In(m_settings.language);
    // With nothing found, a cancelled search shows the stopped text and an uncancelled one shows
    // not-found.
    if (result.found.empty()) {
        SetItemText(kSearchLine, QString::fromUtf8(result.cancelled ? t.stopped : t.notFound));
        return;
    }
    // Only the first printer found is shown, and its format is read without a check.
    const link::SearchTry& found = result.found.front();
    ShowFound(found);
    SetItemText(kSearchLine, QString::fromUtf8(t.found).arg(QString::fromStdString(
                                 found.port.name + " " + comm::ToText(*found.format))));
}

void CConnectDialog::ShowFound(const link::SearchTry& found) {
    // Converting the found format into stored settings gives values the lists' tables can match.
    // The flow list is left as it was.
    ConnectionSettings stored;
    link::StoreLineFormat(*found.format, stored);
    CheckItem(kSerialRadio, true);
    CheckItem(kParallelRadio, false);
    EnableSerialFields(true);
    const int comNumber = LeadingNumber(NumberText(found.port.name));
    SetCurSel(kComList, comNumber - 1);
    // A speed the list has no row for (the stored one, found first) stays as the list shows it.
    const int baudRow = IndexOfValue(kBaudRates, stored.baudRate);
    // IndexOfValue gives 0 for a missing rate, so the first test rejects that case, and the row
    // limit rejects the two rates without a row. For example, 19200 selects row 3, while 115200
    // (index 6) and 1200 (index 0, but 2400 ≠ 1200) leave the list unchanged.
    if (kBaudRates[baudRow] == stored.baudRate && baudRow < static_cast<int>(kBaudRows.size())) {
        SetCurSel(kBaudList, baudRow);
    }
    // A parity without a row selects the first row, as at open.
    SetCurSel(kParityList, std::max(RowOf<LineParity>(kParityRows, stored.parity), 0));
    SetCurSel(kStopBitList, IndexOfValue(kStopBitCodes, stored.stopBits));
    SetCurSel(kDataLengthList, IndexOfValue(kDataLengths, stored.dataBits));
    UpdateDeviceLines();
}

void CConnectDialog::LockForSearch(bool searching) {
    const text::ConnectTexts& t = text::kConnectTexts.In(m_settings.language);
    SetItemText(kSearchButton, QString::fromUtf8(searching ? t.stopSearch : t.search));
    // Cancel is left enabled so that it can stop the search.
    const int locked[] = {kSerialRadio, kParallelRadio, kDevicesButton, ui::IDOK};
    for (const int id : locked) {
        EnableItem(id, !searching);
    }
    if (searching) {
        for (const int list : kSerialLists) {
            EnableItem(list, false);
        }
        EnableItem(kLptList, false);
    } else {
        // On unlock, the lists follow the serial radio again rather than all being enabled.
        EnableSerialFields(IsItemChecked(kSerialRadio));
    }
}

// The search button starts or stops a search, a radio click re-enables lists and refreshes the
// device lines, and a port list change refreshes its line; everything else goes to the base.
void CConnectDialog::OnCommand(int id, int code, int param) {
    if (id == kSearchButton && code == ui::BN_CLICKED) {
        if (Searching()) {
            StopSearch();
        } else {
            StartSearch();
        }
        return;
    }
    if ((id == kSerialRadio || id == kParallelRadio) && code == ui::BN_CLICKED) {
        OnInterfaceSelect();
        UpdateDeviceLines();
        return;
    }
    if ((id == kComList || id == kLptList) && code == ui::CBN_SELCHANGE) {
        UpdateDeviceLines();
        return;
    }
    if (id == kDevicesButton && code == ui::BN_CLICKED) {
        OnDevicesButton();
        return;
    }
    ui::DialogBase::OnCommand(id, code, param);
}

void CConnectDialog::OnInterfaceSelect() {
    // Uses EnableList rather than EnableItem, so a list a radio turns on gets a row if it had
    // none.
    for (const int list : kSerialLists) {
        EnableList(list, IsItemChecked(kSerialRadio));
    }
    EnableList(kLptList, IsItemChecked(kParallelRadio));
}

void CConnectDialog::EnableList(int listId, bool enable) {
    // A list left without a row (its stored name was empty) would give OK an empty port name
    // once the user turns to it: what the user sees selected is what OK takes.
    if (enable && !IsItemEnabled(listId) && GetCurSel(listId) < 0) {
        SetCurSel(listId, 0);
    }
    EnableItem(listId, enable);
}

// Enables without selecting any row; used at open, after a search and on unlock, where the stored
// selections must stay as they are.
void CConnectDialog::EnableSerialFields(bool serial) {
    for (const int list : kSerialLists) {
        EnableItem(list, serial);
    }
    EnableItem(kLptList, !serial);
}

void CConnectDialog::SetTexts() {
    // The language is read from m_settings, so the caller must set it before DoModal.
    const text::ConnectTexts& t = text::kConnectTexts.In(m_settings.language);
    setWindowTitle(QString::fromUtf8(t.caption));
    SetItemText(4001, QString::fromUtf8(t.port));
    SetItemText(4002, QString::fromUtf8(t.baudRate));
    SetItemText(4003, QString::fromUtf8(t.dataLength));
    SetItemText(4004, QString::fromUtf8(t.parity));
    SetItemText(4005, QString::fromUtf8(t.stopBit));
    SetItemText(4006, QString::fromUtf8(t.flowControl));
    SetItemText(4007, QString::fromUtf8(t.port));
    SetItemText(ui::IDOK, QString::fromUtf8(t.ok));
    SetItemText(ui::IDCANCEL, QString::fromUtf8(t.cancel));
    SetItemText(kSerialRadio, QString::fromUtf8(t.serial));
    SetItemText(kParallelRadio, QString::fromUtf8(t.parallel));
    SetItemText(kDevicesButton, QString::fromUtf8(t.devices));
    SetItemText(kSearchButton, QString::fromUtf8(t.search));
    SetItemText(kSearchLine, QString());

    const std::pair<int, QStringList> lists[] = {
        {kComList, kComRows},
        {kBaudList, kBaudRows},
        {kDataLengthList, kDataLengthRows},
        {kParityList, Rows(t.parityRows)},
        {kStopBitList, kStopBitRows},
        {kFlowList, Rows(t.flowRows)},
        {kLptList, Rows(t.lptRows)},
    };
    for (const auto& [id, rows] : lists) {
        // Clearing first keeps the rows from being doubled if the lists are filled again.
        ResetContent(id);
        for (const QString& row : rows) {
            AddString(id, row);
        }
    }
}

} // namespace zelmor

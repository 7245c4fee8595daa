/*
 * Fills one drop-down list per port name when the dialog opens, and writes back only the lists the
 * user changed. In each list, row 0 is the default device, which stands for an empty entry. The
 * following rows are the catalogue's devices of that port's kind, recorded by stable name, and a
 * configured entry that matches no found device is appended as it stands. Each list remembers the
 * row first selected, so OnOK can tell changed lists from untouched ones. Lists and labels take
 * fixed control ids in port-name order.
 */
#include "app/PortMappingDialog.h"

#include "platform/text/Catalogue.h"

namespace zelmor {
namespace {

// The n-th port name's list is kFirstList + n and its label kFirstLabel + n; OnOK relies on the
// same numbering.
constexpr int kFirstList = 7100;
constexpr int kFirstLabel = 7120;
constexpr int kHeading = 7119;

} // namespace

CPortMappingDialog::CPortMappingDialog(const comm::DeviceCatalogue& catalogue, Language language,
                                       QWidget* parent)
    : ui::DialogBase(206, parent), m_catalogue(catalogue), m_language(language) {}

bool CPortMappingDialog::OnInitDialog() {
    const text::PortMappingTexts& t = text::kPortMappingTexts.In(m_language);
    setWindowTitle(QString::fromUtf8(t.caption));
    SetItemText(kHeading, QString::fromUtf8(t.heading));
    SetItemText(ui::IDOK, QString::fromUtf8(t.ok));
    SetItemText(ui::IDCANCEL, QString::fromUtf8(t.cancel));

    // Cleared so that a repeated OnInitDialog does not append lists whose index no longer matches
    // their control id.
    m_lists.clear();
    int id = kFirstList;
    for (const std::string& name : comm::PortDevices::PortNames()) {
        // A port name with no known kind offers serial devices.
        const comm::DeviceKind kind =
            comm::PortDevices::KindOf(name).value_or(comm::DeviceKind::Serial);
        SetItemText(kFirstLabel + (id - kFirstList), QString::fromStdString(name));
        // The leading "" is the default row, and initialRow 0 selects it when nothing configured
        // is found.
        PortList list{name, {""}, 0};
        ResetContent(id);
        AddString(id, QString::fromUtf8(t.defaultRow)
                          .arg(QString::fromStdString(comm::PortDevices::DefaultDevice(name))));

        const std::string configured = m_portDevices.Configured(name);
        const comm::FoundDevice* current = m_catalogue.Find(configured);
        for (const comm::FoundDevice& device : m_catalogue.Devices()) {
            if (device.kind != kind) {
                continue;
            }
            if (&device == current) {
                // Recorded before push_back, so values.size() is this device's row: with the
                // default and two devices already listed, it is 3.
                list.initialRow = static_cast<int>(list.values.size());
            }
            // The node tells two adapters of one make apart.
            AddString(id, QString::fromStdString(device.Description() + " - " + device.node));
            list.values.push_back(device.StableName());
        }
        // An entry that names no device found now (an adapter not plugged in, a link made by
        // hand) stays offered as it is.
        if (!configured.empty() && current == nullptr) {
            // The unmatched entry goes after all devices, and its row becomes the initial
            // selection.
            list.initialRow = static_cast<int>(list.values.size());
            AddString(id, QString::fromStdString(configured));
            list.values.push_back(configured);
        }
        SetCurSel(id, list.initialRow);
        m_lists.push_back(std::move(list));
        ++id;
    }
    return true;
}

void CPortMappingDialog::OnOK() {
    for (std::size_t n = 0; n < m_lists.size(); ++n) {
        const PortList& list = m_lists[n];
        const int row = GetCurSel(kFirstList + static_cast<int>(n));
        // A list left as it was keeps its entry's spelling, even where a stable name exists.
        if (row == list.initialRow || row < 0 || row >= static_cast<int>(list.values.size())) {
            continue;
        }
        m_portDevices.Set(list.portName, list.values[static_cast<std::size_t>(row)]);
    }
    // Runs only after m_portDevices holds every change, so a caller reading it afterwards sees
    // them all.
    ui::DialogBase::OnOK();
}

} // namespace zelmor

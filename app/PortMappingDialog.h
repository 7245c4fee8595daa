#pragma once

#include "platform/comm/DeviceCatalogue.h"
#include "platform/comm/PortDevices.h"
#include "platform/text/Language.h"
#include "platform/ui/DialogBase.h"

#include <string>
#include <vector>

namespace zelmor {

// The mapping of port names to devices (template 206): one list per name, COM1..COM8 and
// LPT1..LPT3, offering the default device and each device of the catalogue of that kind by
// its description. It edits `m_portDevices`, which the caller fills before DoModal and reads
// back after IDOK; a chosen device is stored under its stable name, and a list the user did not
// change keeps its entry as it was.
class CPortMappingDialog : public ui::DialogBase {
    Q_OBJECT
public:
    CPortMappingDialog(const comm::DeviceCatalogue& catalogue, Language language,
                       QWidget* parent = nullptr);

    comm::PortDevices m_portDevices;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    struct PortList {
        std::string portName;
        std::vector<std::string> values; // the entry each row stands for; "" the default
        int initialRow = 0;
    };

    const comm::DeviceCatalogue& m_catalogue;
    Language m_language;
    std::vector<PortList> m_lists;
};

} // namespace zelmor

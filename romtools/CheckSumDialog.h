#pragma once

#include "platform/ui/DialogBase.h"

#include <cstdint>
#include <string>

namespace zelmor {

namespace profile {
class ProfileFile;
}

// Width of the units the checksum adds up, as written under "SUM_UNIT".
enum class SumUnit : int {
    Byte = 0, // 1 byte
    Word = 1, // 2 bytes
    Long = 2, // 4 bytes
};

// Order of the bytes within a unit, as written under "SUM_MODE".
enum class SumByteOrder : int {
    Big = 0,
    Little = 1,
};

// The checksum page (template 204). The main window creates it but never shows it; its
// settings are still written when the main window closes. For now the page holds its fields
// and writes them; the hex field checks, the unit and order buttons, the checksum computation
// and the writing of the sum value arrive with the checksum issue.
class CCheckSumDialog : public ui::DialogBase {
    Q_OBJECT
public:
    explicit CCheckSumDialog(QWidget* parent);

    // Takes the controls into the members and writes the eight keys of section
    // "CheckSumDialog" in their fixed order. A failed write is traced only.
    void SaveSettings(profile::ProfileFile& settingsFile);

    [[nodiscard]] const std::string& checkPath() const { return m_strCheckPath; }
    [[nodiscard]] const std::string& sumPath() const { return m_strSumPath; }
    [[nodiscard]] const std::string& startText() const { return m_strStart; }
    [[nodiscard]] const std::string& endText() const { return m_strEnd; }
    [[nodiscard]] const std::string& targetText() const { return m_strTarget; }
    [[nodiscard]] const std::string& storeAddressText() const { return m_strStoreAddress; }
    [[nodiscard]] SumUnit unit() const { return m_nUnit; }
    [[nodiscard]] SumByteOrder byteOrder() const { return m_nByteOrder; }
    [[nodiscard]] std::uint32_t sumValue() const { return m_nSumValue; }

protected:
    // Shows the members; Write Sum (1301) stays disabled until a sum value has been computed.
    bool OnInitDialog() override;
    // Enter and Escape inside the page must never end it.
    void OnOK() override {}
    void OnCancel() override {}

private:
    // Data exchange with the six edits: true takes the controls into the text members, false
    // shows the text members in the controls.
    void UpdateData(bool fromControls);

    std::string m_strCheckPath;
    std::string m_strSumPath;
    std::string m_strStart;
    std::uint32_t m_nStart = 0;
    std::string m_strEnd; // last address of the range, included
    std::uint32_t m_nEnd = 0;
    std::string m_strTarget; // the checksum the image shall have
    std::uint32_t m_nTarget = 0;
    std::string m_strStoreAddress; // where the sum value is stored
    std::uint32_t m_nStoreAddress = 0;
    SumUnit m_nUnit = SumUnit::Byte;
    SumByteOrder m_nByteOrder = SumByteOrder::Big;
    std::uint32_t m_nSumValue = 0; // the last computed sum value
};

} // namespace zelmor

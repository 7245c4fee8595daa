#pragma once

#include "platform/ui/DialogBase.h"
#include "romtools/RomChecksum.h"

#include <cstdint>
#include <string>

namespace zelmor {

namespace profile {
class ProfileFile;
}

// The checksum page (template 204). The main window creates it but never shows it; its settings
// are still written when the main window closes. The page gathers the record file, the range,
// the unit, the byte order and the target, and shows what CalculateChecksum and WriteSum return.
// Write Sum (1301) is usable only while the shown sum value belongs to the file, range, unit,
// order and target on the page: a change to any of them disables it until the next calculation.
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
    [[nodiscard]] std::uint32_t start() const { return m_nStart; }
    [[nodiscard]] std::uint32_t end() const { return m_nEnd; }
    [[nodiscard]] std::uint32_t target() const { return m_nTarget; }
    [[nodiscard]] std::uint32_t storeAddress() const { return m_nStoreAddress; }
    [[nodiscard]] SumUnit unit() const { return m_nUnit; }
    [[nodiscard]] SumByteOrder byteOrder() const { return m_nByteOrder; }
    [[nodiscard]] std::uint32_t sumValue() const { return m_nSumValue; }

protected:
    // Shows the members; Write Sum (1301) stays disabled until a sum value has been computed.
    bool OnInitDialog() override;
    // Enter and Escape inside the page must never end it.
    void OnOK() override {}
    void OnCancel() override {}
    void OnCommand(int id, int code, int param) override;

private:
    void OnBrowseCheckFile();
    void OnBrowseSumFile();
    void OnUnit(SumUnit unit);
    void OnByteOrder(SumByteOrder order);
    // Runs on each change of a hex field's text: accepts at most `digits` hex digits (empty
    // counts as 0) into `value`, or puts the previous text back.
    void ParseHexField(std::string& text, std::uint32_t& value, int digits);
    void OnCalculate();
    void OnWriteSum();
    // The shown sum value no longer fits the page's input.
    void Invalidate();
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
    bool m_bShowing = false;       // the page itself is putting texts into the controls
};

} // namespace zelmor

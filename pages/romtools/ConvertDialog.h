#pragma once

#include "platform/ui/DialogBase.h"
#include "romtools/RomConverter.h"

#include <QString>
#include <cstdint>
#include <string>

namespace zelmor {

namespace profile {
class ProfileFile;
}

// The ROM conversion page (template 203). The main window creates it but never shows it; its
// settings are still written when the main window closes. The page only gathers the paths, the
// format and the options and shows the outcome: the conversion itself is RomConverter's, which
// also holds the three image readers.
class CConvertDialog : public ui::DialogBase {
    Q_OBJECT
public:
    explicit CConvertDialog(QWidget* parent);

    // Takes the controls into the members and writes the six keys of section "ConvertDialog"
    // in their fixed order; with no format ever chosen "CNV_MODE" is -1. A failed write is
    // traced only.
    void SaveSettings(profile::ProfileFile& settingsFile);

    // The text shown for a failed write's cause.
    [[nodiscard]] static QString CauseText(FileCause cause);

    [[nodiscard]] const std::string& sourcePath() const { return m_strSourcePath; }
    [[nodiscard]] const std::string& outputPath() const { return m_strOutputPath; }
    [[nodiscard]] const std::string& newBaseText() const { return m_strNewBase; }
    [[nodiscard]] std::uint32_t newBase() const { return m_nNewBase; }
    [[nodiscard]] RomFormat format() const { return m_nFormat; }

protected:
    bool OnInitDialog() override;
    // Enter and Escape inside the page must never end it.
    void OnOK() override {}
    void OnCancel() override {}
    void OnCommand(int id, int code, int param) override;

private:
    void OnBrowseSource();
    void OnBrowseOutput();
    void OnFormatSRecord();
    void OnFormatIntelHex();
    void OnFormatBinary();
    void OnAddressChange();
    void OnNewBaseUpdate();
    void OnConvert();
    void ShowOutcome(const ConvertOutcome& outcome);
    void SetProgress(int percent);
    // Data exchange with the three edits: true takes the controls into the members, false
    // shows the members in the controls.
    void UpdateData(bool fromControls);

    std::string m_strSourcePath;
    std::string m_strOutputPath;
    std::string m_strNewBase; // up to 8 hex digits, as typed
    std::uint32_t m_nNewBase = 0;
    RomFormat m_nFormat = RomFormat::None;
    RomConverter m_converter;
    bool m_bShowing = false; // the page itself is putting texts into the controls
};

} // namespace zelmor

/*
 * Conversion page on template 203. It shows its path and base-address text on init. SaveSettings
 * writes that text, the format and the two check boxes to section ConvertDialog.
 */
#include "romtools/ConvertDialog.h"

#include "platform/profile/ProfileFile.h"
#include "platform/profile/ProfileSection.h"
#include "platform/trace/Trace.h"

namespace zelmor {
namespace {

// These must match the control ids in template 203.
enum ControlId : int {
    kSourceEdit = 1202,
    kOutputEdit = 1203,
    kAddressChangeCheck = 1209,
    kNewBaseEdit = 1210,
    kChecksumCheck = 1211,
};

constexpr const char* kSection = "ConvertDialog";

} // namespace

CConvertDialog::CConvertDialog(QWidget* parent) : ui::DialogBase(203, parent) {}

bool CConvertDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CConvertDialog::UpdateData(bool fromControls) {
    if (fromControls) {
        m_strSourcePath = ItemText(kSourceEdit).toStdString();
        m_strOutputPath = ItemText(kOutputEdit).toStdString();
        m_strNewBase = ItemText(kNewBaseEdit).toStdString();
    } else {
        SetItemText(kSourceEdit, QString::fromStdString(m_strSourcePath));
        SetItemText(kOutputEdit, QString::fromStdString(m_strOutputPath));
        SetItemText(kNewBaseEdit, QString::fromStdString(m_strNewBase));
    }
}

void CConvertDialog::SaveSettings(profile::ProfileFile& settingsFile) {
    // The three edits are fetched first, so the saved text is what is on the page now.
    UpdateData(true);
    CProfileSection section;
    section.SetSection(kSection, settingsFile);
    // Each write runs before `&& ok`, so one failure does not skip the others; any failure is only
    // traced.
    bool ok = section.WriteString("CNV_CNV_PATH", m_strSourcePath);
    ok = section.WriteString("CNV_WRT_PATH", m_strOutputPath) && ok;
    ok = section.WriteString("CNV_WRT_ADDR", m_strNewBase) && ok;
    ok = section.WriteInt("CNV_MODE", static_cast<int>(m_nFormat)) && ok;
    // The check boxes have no members: their state is read straight from the controls and stored
    // as 1 or 0.
    ok = section.WriteInt("CNV_CHK_ADDR", IsItemChecked(kAddressChangeCheck) ? 1 : 0) && ok;
    ok = section.WriteInt("CNV_CHK__SUM", IsItemChecked(kChecksumCheck) ? 1 : 0) && ok;
    if (!ok) {
        Trace("ConvertDialog: the settings could not all be written to " + settingsFile.Path() +
              "\n");
    }
}

} // namespace zelmor

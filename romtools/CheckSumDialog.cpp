/*
 * Checksum page on template 204. It shows its text members in the edits on init. SaveSettings
 * takes the edits back into those members, then writes them with the unit and byte order to the
 * settings file.
 */
#include "romtools/CheckSumDialog.h"

#include "platform/profile/ProfileFile.h"
#include "platform/profile/ProfileSection.h"
#include "platform/trace/Trace.h"

namespace zelmor {
namespace {

// These must match the control ids in template 204; 1210 is the store-address edit there.
enum ControlId : int {
    kCheckPathEdit = 1303,
    kSumPathEdit = 1305,
    kStartEdit = 1312,
    kEndEdit = 1313,
    kTargetEdit = 1314,
    kStoreAddressEdit = 1210,
    kWriteSumButton = 1301,
};

constexpr const char* kSection = "CheckSumDialog";

} // namespace

CCheckSumDialog::CCheckSumDialog(QWidget* parent) : ui::DialogBase(204, parent) {}

bool CCheckSumDialog::OnInitDialog() {
    UpdateData(false);
    EnableItem(kWriteSumButton, false);
    return true;
}

void CCheckSumDialog::UpdateData(bool fromControls) {
    // A reference member lets one table serve both directions of the exchange.
    struct Field {
        int id;
        std::string& member;
    };
    const Field fields[] = {
        {kCheckPathEdit, m_strCheckPath}, {kSumPathEdit, m_strSumPath},
        {kStartEdit, m_strStart},         {kEndEdit, m_strEnd},
        {kTargetEdit, m_strTarget},       {kStoreAddressEdit, m_strStoreAddress},
    };
    for (const Field& field : fields) {
        if (fromControls) {
            field.member = ItemText(field.id).toStdString();
        } else {
            SetItemText(field.id, QString::fromStdString(field.member));
        }
    }
}

void CCheckSumDialog::SaveSettings(profile::ProfileFile& settingsFile) {
    UpdateData(true);
    CProfileSection section;
    section.SetSection(kSection, settingsFile);
    bool ok = section.WriteString("SUM_PATH", m_strCheckPath);
    // The write comes before `&& ok`, so a failed key never skips the keys after it.
    ok = section.WriteString("SUM__SET", m_strSumPath) && ok;
    ok = section.WriteString("SUM_STRT", m_strStart) && ok;
    ok = section.WriteString("SUM__END", m_strEnd) && ok;
    ok = section.WriteString("SUM_ADDR", m_strStoreAddress) && ok;
    ok = section.WriteString("SUM_AJST", m_strTarget) && ok;
    // Unit and byte order are written as their enum values; for example, Word is 1 and Little is
    // 1.
    ok = section.WriteInt("SUM_UNIT", static_cast<int>(m_nUnit)) && ok;
    ok = section.WriteInt("SUM_MODE", static_cast<int>(m_nByteOrder)) && ok;
    if (!ok) {
        Trace("CheckSumDialog: the settings could not all be written to " + settingsFile.Path() +
              "\n");
    }
}

} // namespace zelmor

/*
 * Runs the checksum page: UpdateData mirrors six edits into string members, each edit of the four
 * hex fields is also parsed into a number, and the radios choose the unit and byte order.
 * Calculate hands the record path, range, unit, order and target to CalculateChecksum and shows
 * the returned sum; Write Sum hands both paths, the store address, the sum, unit and order to
 * WriteSum and reports the outcome in a message box. A change that would alter the computed sum
 * calls Invalidate, which disables Write Sum until a successful calculation or a finished write
 * enables it. m_bShowing marks the page's own writes to the edits, so the change notices they
 * raise are ignored.
 */
#include "pages/romtools/CheckSumDialog.h"

#include "platform/profile/ProfileFile.h"
#include "platform/profile/ProfileSection.h"
#include "platform/trace/Trace.h"
#include "platform/ui/MessageBox.h"
#include "romtools/HexField.h"

#include <QFileInfo>

namespace zelmor {
namespace {

// Ids of template 204's controls, used with ItemText, SetItemText, EnableItem and CheckItem.
enum ControlId : int {
    kCalculateButton = 1300,
    kWriteSumButton = 1301,
    kSumValueText = 1302,
    kCheckPathEdit = 1303,
    kBrowseCheckButton = 1304,
    kSumPathEdit = 1305,
    kBrowseSumButton = 1306,
    kByteRadio = 1307,
    kWordRadio = 1308,
    kLongRadio = 1309,
    kLittleRadio = 1310,
    kBigRadio = 1311,
    kStartEdit = 1312,
    kEndEdit = 1313,
    kTargetEdit = 1314,
    kStoreAddressEdit = 1210,
};

// The settings section SaveSettings writes its eight keys into.
constexpr const char* kSection = "CheckSumDialog";

// The texts of the page's message boxes, as UTF-8.
constexpr const char* kRangeReversed = "開始アドレスが終了アドレスよりも大きいです";
constexpr const char* kCheckFileUnreadable = "読込ファイルがオープンできませんでした";
constexpr const char* kSumFileUnavailable = "書込ファイルがオープンできませんでした";
constexpr const char* kSumWritten = "サム値の書込みが終了しました";
// The value would pass the top of the address space.
constexpr const char* kStoreAddressOutOfRange = "格納アドレスが範囲外です";

// The open and save dialogs share this filter: .bin files first, then every file.
const QString kFilter = QStringLiteral("Binary File(*.bin) (*.bin *.BIN);;ALL File(*.*) (*)");

// How many hex digits the target may have: two per byte that UnitBytes gives for the unit.
int TargetDigits(SumUnit unit) {
    return 2 * UnitBytes(unit);
}

} // namespace

CCheckSumDialog::CCheckSumDialog(QWidget* parent) : ui::DialogBase(204, parent) {}

bool CCheckSumDialog::OnInitDialog() {
    UpdateData(false);
    EnableItem(kWriteSumButton, false);
    return true;
}

void CCheckSumDialog::UpdateData(bool fromControls) {
    // Pairs each edit with its member by reference, so one loop serves both directions.
    struct Field {
        int id;
        std::string& member;
    };
    const Field fields[] = {
        {kCheckPathEdit, m_strCheckPath}, {kSumPathEdit, m_strSumPath},
        {kStartEdit, m_strStart},         {kEndEdit, m_strEnd},
        {kTargetEdit, m_strTarget},       {kStoreAddressEdit, m_strStoreAddress},
    };
    if (!fromControls) {
        // Set only while showing: SetItemText raises EN_CHANGE, which OnCommand must ignore, or
        // ParseHexField would run again inside this loop.
        m_bShowing = true;
    }
    for (const Field& field : fields) {
        if (fromControls) {
            field.member = ItemText(field.id).toStdString();
        } else if (const QString text = QString::fromStdString(field.member);
                   ItemText(field.id) != text) {
            // Only a changed text is put back, so that the caret stays where the user types.
            SetItemText(field.id, text);
        }
    }
    m_bShowing = false;
}

void CCheckSumDialog::OnCommand(int id, int code, int param) {
    if (code == ui::EN_CHANGE) {
        // A change the page made itself is no user edit.
        if (m_bShowing) {
            return;
        }
        switch (id) {
        case kStartEdit:
            // Start and end take up to 8 hex digits, a full 32-bit address.
            ParseHexField(m_strStart, m_nStart, 8);
            return;
        case kEndEdit:
            ParseHexField(m_strEnd, m_nEnd, 8);
            return;
        case kTargetEdit:
            // Its digit limit changes with the unit, which is why OnUnit resets the target.
            ParseHexField(m_strTarget, m_nTarget, TargetDigits(m_nUnit));
            return;
        case kStoreAddressEdit:
            ParseHexField(m_strStoreAddress, m_nStoreAddress, 8);
            return;
        case kCheckPathEdit:
            m_strCheckPath = ItemText(kCheckPathEdit).toStdString();
            // A different record file makes the shown sum stale; the sum file path does not, as it
            // only says where WriteSum writes.
            Invalidate();
            return;
        case kSumPathEdit:
            m_strSumPath = ItemText(kSumPathEdit).toStdString();
            return;
        default:
            break;
        }
    }
    if (code == ui::BN_CLICKED) {
        switch (id) {
        case kBrowseCheckButton:
            OnBrowseCheckFile();
            return;
        case kBrowseSumButton:
            OnBrowseSumFile();
            return;
        case kByteRadio:
            OnUnit(SumUnit::Byte);
            return;
        case kWordRadio:
            OnUnit(SumUnit::Word);
            return;
        case kLongRadio:
            OnUnit(SumUnit::Long);
            return;
        case kBigRadio:
            OnByteOrder(SumByteOrder::Big);
            return;
        case kLittleRadio:
            OnByteOrder(SumByteOrder::Little);
            return;
        case kCalculateButton:
            OnCalculate();
            return;
        case kWriteSumButton:
            OnWriteSum();
            return;
        default:
            break;
        }
    }
    ui::DialogBase::OnCommand(id, code, param);
}

void CCheckSumDialog::ParseHexField(std::string& text, std::uint32_t& value, int digits) {
    // Kept so that a rejected edit can be undone.
    const std::string previous = text;
    // Takes every edit into its member, `text` of the edited field included.
    UpdateData(true);
    if (ParseHexDigits(text, digits, value)) {
        // The store address decides only where the sum goes, not its value, so its edits leave
        // Write Sum usable; an unchanged text needs no invalidation either.
        if (text != previous && &text != &m_strStoreAddress) {
            Invalidate(); // the range or the target changed
        }
    } else {
        // Example: a ninth digit in the start field fails the parse, the previous eight digits
        // come back, and UpdateData(false) shows them while m_bShowing silences the echo.
        text = previous;
    }
    UpdateData(false);
}

void CCheckSumDialog::Invalidate() {
    EnableItem(kWriteSumButton, false);
}

void CCheckSumDialog::OnUnit(SumUnit unit) {
    // Set even when the unit is unchanged, so after a click exactly one of the three radios is
    // checked.
    CheckItem(kByteRadio, unit == SumUnit::Byte);
    CheckItem(kWordRadio, unit == SumUnit::Word);
    CheckItem(kLongRadio, unit == SumUnit::Long);
    if (unit == m_nUnit) {
        return;
    }
    // Taken first, so that paths typed since the last exchange are not shown away.
    UpdateData(true);
    m_nUnit = unit;
    // The old target may have more digits than the new unit allows, so it starts again at 0.
    m_strTarget.assign(1, '0');
    m_nTarget = 0;
    UpdateData(false);
    Invalidate();
}

void CCheckSumDialog::OnByteOrder(SumByteOrder order) {
    CheckItem(kBigRadio, order == SumByteOrder::Big);
    CheckItem(kLittleRadio, order == SumByteOrder::Little);
    if (order != m_nByteOrder) {
        m_nByteOrder = order;
        Invalidate();
    }
}

void CCheckSumDialog::OnBrowseCheckFile() {
    const QString chosen =
        ui::GetOpenFileName(this, QString::fromStdString(m_strCheckPath), kFilter);
    if (chosen.isEmpty()) {
        return;
    }
    // Takes the edits first, so that the show below puts back what they hold now.
    UpdateData(true);
    m_strCheckPath = chosen.toStdString();
    UpdateData(false);
    // The show below raises no handled EN_CHANGE, so the new file invalidates the sum here.
    Invalidate();
}

void CCheckSumDialog::OnBrowseSumFile() {
    QString chosen = ui::GetSaveFileName(this, QString::fromStdString(m_strSumPath), kFilter);
    if (chosen.isEmpty()) {
        return;
    }
    // Example: "image" becomes "image.bin"; "image.hex" is kept as chosen.
    if (QFileInfo(chosen).suffix().isEmpty()) {
        chosen += QStringLiteral(".bin");
    }
    UpdateData(true);
    m_strSumPath = chosen.toStdString();
    // No Invalidate: the sum file does not enter the computed sum.
    UpdateData(false);
}

void CCheckSumDialog::OnCalculate() {
    UpdateData(true);
    // Tested before the computation; the buttons and the shown sum keep their state.
    if (m_nStart > m_nEnd) {
        ui::MessageBox(this, QString::fromUtf8(kRangeReversed));
        return;
    }
    // Both buttons stay off for the length of the call.
    EnableItem(kCalculateButton, false);
    EnableItem(kWriteSumButton, false);
    const ChecksumOutcome outcome =
        CalculateChecksum({m_strCheckPath, m_nStart, m_nEnd, m_nUnit, m_nByteOrder, m_nTarget});
    EnableItem(kCalculateButton, true);
    // A reversed range from CalculateChecksum leaves Write Sum disabled and the last shown value
    // in place.
    if (outcome.result == ChecksumResult::RangeReversed) {
        ui::MessageBox(this, QString::fromUtf8(kRangeReversed));
        return;
    }
    if (outcome.result != ChecksumResult::Done) {
        // A file that could not be read gives no value: the last one is no longer shown.
        SetItemText(kSumValueText, QString());
        ui::MessageBox(this, QString::fromUtf8(kCheckFileUnreadable));
        return;
    }
    m_nSumValue = outcome.sumValue;
    // The width follows the unit: a Word sum of 0x12 shows as 0x0012, a Long one as 0x00000012.
    const char* format = m_nUnit == SumUnit::Byte   ? "0x%02x"
                         : m_nUnit == SumUnit::Word ? "0x%04x"
                                                    : "0x%08x";
    SetItemText(kSumValueText, QString::asprintf(format, static_cast<unsigned>(m_nSumValue)));
    // Only here does a computation make Write Sum usable.
    EnableItem(kWriteSumButton, true);
}

void CCheckSumDialog::OnWriteSum() {
    UpdateData(true);
    EnableItem(kCalculateButton, false);
    EnableItem(kWriteSumButton, false);
    const ChecksumOutcome outcome = WriteSum(
        {m_strCheckPath, m_strSumPath, m_nStoreAddress, m_nSumValue, m_nUnit, m_nByteOrder});
    switch (outcome.result) {
    case ChecksumResult::Done:
        ui::MessageBox(this, QString::fromUtf8(kSumWritten));
        break;
    case ChecksumResult::CheckFileUnreadable:
        ui::MessageBox(this, QString::fromUtf8(kCheckFileUnreadable));
        break;
    case ChecksumResult::StoreAddressOutOfRange:
        ui::MessageBox(this, QString::fromUtf8(kStoreAddressOutOfRange));
        break;
    case ChecksumResult::SumFileUnavailable:
    case ChecksumResult::WriteFailed:
    case ChecksumResult::RangeReversed:
    case ChecksumResult::Interrupted: // the page never stops a write
        ui::MessageBox(this, QString::fromUtf8(kSumFileUnavailable));
        break;
    }
    EnableItem(kCalculateButton, true);
    // Both come back on whatever the result, so a failed write can be tried again with the same
    // sum.
    EnableItem(kWriteSumButton, true);
}

void CCheckSumDialog::SaveSettings(profile::ProfileFile& settingsFile) {
    UpdateData(true);
    CProfileSection section;
    section.SetSection(kSection, settingsFile);
    // Each write runs before `ok` is tested, so one failure still lets every later key be written.
    bool ok = section.WriteString("SUM_PATH", m_strCheckPath);
    ok = section.WriteString("SUM__SET", m_strSumPath) && ok;
    ok = section.WriteString("SUM_STRT", m_strStart) && ok;
    ok = section.WriteString("SUM__END", m_strEnd) && ok;
    ok = section.WriteString("SUM_ADDR", m_strStoreAddress) && ok;
    ok = section.WriteString("SUM_AJST", m_strTarget) && ok;
    // Unit and byte order are stored as their enum values.
    ok = section.WriteInt("SUM_UNIT", static_cast<int>(m_nUnit)) && ok;
    ok = section.WriteInt("SUM_MODE", static_cast<int>(m_nByteOrder)) && ok;
    if (!ok) {
        Trace("CheckSumDialog: the settings could not all be written to " + settingsFile.Path() +
              "\n");
    }
}

} // namespace zelmor

/*
 * Gathers a ROM conversion request from the page's controls, runs it through RomConverter, shows
 * the outcome and saves the page's settings. Three members hold the typed source path, output path
 * and new base address text; UpdateData copies them between members and edits in either direction,
 * and m_bShowing marks when the page itself is writing into the edits. The format radios set
 * m_nFormat, and each is needed before OnConvert will run. OnConvert builds a ConvertRequest,
 * forwards progress to the bar, and hands the outcome to ShowOutcome, which shows one message for
 * each result.
 */
#include "pages/romtools/ConvertDialog.h"

#include "platform/profile/ProfileFile.h"
#include "platform/profile/ProfileSection.h"
#include "platform/trace/Trace.h"
#include "platform/ui/MessageBox.h"
#include "romtools/HexField.h"

#include <QFileInfo>
#include <QProgressBar>
#include <array>
#include <utility>

namespace zelmor {
namespace {

// Command ids of the page's controls; OnCommand, ItemText, EnableItem and IsItemChecked all look
// controls up by these.
enum ControlId : int {
    kConvertButton = 1200,
    kProgressBar = 1201,
    kSourceEdit = 1202,
    kOutputEdit = 1203,
    kBrowseSourceButton = 1204,
    kBrowseOutputButton = 1205,
    kSRecordRadio = 1206,
    kIntelHexRadio = 1207,
    kBinaryRadio = 1208,
    kAddressChangeCheck = 1209,
    kNewBaseEdit = 1210,
    kChecksumCheck = 1211,
};

// Profile section under which SaveSettings writes its six keys.
constexpr const char* kSection = "ConvertDialog";

constexpr const char* kNoAddress = "アドレスが指定されていません";
constexpr const char* kNoFormat = "フォーマットタイプを指定してください";
constexpr const char* kSourceUnreadable = "入力ファイルが開けません（%s）";
constexpr const char* kChecksumWrong = "入力ファイルのサム値が間違っています（%s）";
constexpr const char* kWrongFormat = "ファイルのフォーマット形式が違います";
constexpr const char* kOutputUnavailable = "出力ファイルが開けません（%s）";
constexpr const char* kWriteError = "書き込みエラーです（%s）";
constexpr const char* kDone = "変換が終了しました";

// Indexed by FileCause.
constexpr std::array<const char*, 15> kCauseTexts = {
    "エラーなし",
    "未定義エラー",
    "ファイル未定義",
    "不正パス",
    "オープン ファイル数超過",
    "ファイル アクセス禁止",
    "不正ファイル ハンドル使用",
    "作業中のカレント ディレクトリの削除不可",
    "ディレクトリ フル",
    "ファイル ポインタ設定エラー",
    "ハードウェア エラー",
    "SHARE.EXE 未ロードまたは共有領域ロック済み",
    "ロック済み領域のロック要求",
    "ディスク フル",
    "ファイルの終わりに到達 ",
};

// QString::replace swaps every "%s" in the message for the path, not just the first.
QString WithPath(const char* text, const std::string& path) {
    return QString::fromUtf8(text).replace(QStringLiteral("%s"), QString::fromStdString(path));
}

} // namespace

CConvertDialog::CConvertDialog(QWidget* parent) : ui::DialogBase(203, parent) {}

// Causes outside the table's 15 entries fall back to entry 1; a cause of 15 or more shows the same
// text as cause 1.
QString CConvertDialog::CauseText(FileCause cause) {
    const auto index = static_cast<std::size_t>(cause);
    return QString::fromUtf8(index < kCauseTexts.size() ? kCauseTexts[index] : kCauseTexts[1]);
}

// Fills the edits from the members, which start empty unless set before the page is created.
bool CConvertDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

// With false, the loop below only writes edits whose text differs, and the new base value is then
// parsed again from the text.
void CConvertDialog::UpdateData(bool fromControls) {
    if (fromControls) {
        m_strSourcePath = ItemText(kSourceEdit).toStdString();
        m_strOutputPath = ItemText(kOutputEdit).toStdString();
        m_strNewBase = ItemText(kNewBaseEdit).toStdString();
        return;
    }
    // While this flag is set, OnNewBaseUpdate returns at once, so the page's own writes are
    // neither read back nor reverted.
    m_bShowing = true;
    for (const auto& [id, member] :
         {std::pair<int, const std::string*>{kSourceEdit, &m_strSourcePath},
          {kOutputEdit, &m_strOutputPath},
          {kNewBaseEdit, &m_strNewBase}}) {
        // Only a changed text is put back, so that the caret stays where the user types.
        if (const QString text = QString::fromStdString(*member); ItemText(id) != text) {
            SetItemText(id, text);
        }
    }
    m_bShowing = false;
    // The value follows the text the page put there; a text that is no address keeps the value.
    static_cast<void>(ParseHexDigits(m_strNewBase, 8, m_nNewBase));
}

void CConvertDialog::OnCommand(int id, int code, int param) {
    // Edits to the new base are checked on every change; every other notification except a button
    // click goes to the base class.
    if (code == ui::EN_CHANGE && id == kNewBaseEdit) {
        OnNewBaseUpdate();
        return;
    }
    if (code != ui::BN_CLICKED) {
        ui::DialogBase::OnCommand(id, code, param);
        return;
    }
    switch (id) {
    case kBrowseSourceButton:
        OnBrowseSource();
        break;
    case kBrowseOutputButton:
        OnBrowseOutput();
        break;
    case kSRecordRadio:
        OnFormatSRecord();
        break;
    case kIntelHexRadio:
        OnFormatIntelHex();
        break;
    case kBinaryRadio:
        OnFormatBinary();
        break;
    case kAddressChangeCheck:
        OnAddressChange();
        break;
    case kConvertButton:
        OnConvert();
        break;
    default:
        ui::DialogBase::OnCommand(id, code, param);
        break;
    }
}

void CConvertDialog::OnBrowseSource() {
    const QString chosen = ui::GetOpenFileName(
        this, QString::fromStdString(m_strSourcePath),
        QStringLiteral("ALL File(*.*) (*);;MOT File(*.mot) (*.mot *.MOT);;S File(*.s) (*.s *.S);;"
                       "ABS File(*.abs) (*.abs *.ABS)"));
    if (chosen.isEmpty()) {
        return;
    }
    // The edits are read first because UpdateData(false) below writes all three back, which would
    // discard an output path or base typed but not yet read.
    UpdateData(true);
    m_strSourcePath = chosen.toStdString();
    UpdateData(false);
}

void CConvertDialog::OnBrowseOutput() {
    QString chosen =
        ui::GetSaveFileName(this, QString::fromStdString(m_strOutputPath),
                            QStringLiteral("BIN File(*.bin) (*.bin *.BIN);;ALL File(*.*) (*)"));
    if (chosen.isEmpty()) {
        return;
    }
    // A name chosen without an extension gets ".bin"; "rom" becomes "rom.bin", while "rom.hex"
    // stays as it is.
    if (QFileInfo(chosen).suffix().isEmpty()) {
        chosen += QStringLiteral(".bin");
    }
    UpdateData(true);
    m_strOutputPath = chosen.toStdString();
    UpdateData(false);
}

void CConvertDialog::OnFormatSRecord() {
    UpdateData(true);
    EnableItem(kAddressChangeCheck, true);
    // For record formats the base edit follows the address-change check box.
    EnableItem(kNewBaseEdit, IsItemChecked(kAddressChangeCheck));
    m_nFormat = RomFormat::SRecord;
}

void CConvertDialog::OnFormatIntelHex() {
    UpdateData(true);
    EnableItem(kAddressChangeCheck, true);
    EnableItem(kNewBaseEdit, IsItemChecked(kAddressChangeCheck));
    m_nFormat = RomFormat::IntelHex;
}

void CConvertDialog::OnFormatBinary() {
    UpdateData(true);
    // Binary disables the check box, and the base edit is enabled whatever the check box says.
    EnableItem(kAddressChangeCheck, false);
    EnableItem(kNewBaseEdit, true);
    // A binary image is always placed from the new base address.
    if (m_strNewBase.empty()) {
        // The "0" is shown and then parsed by UpdateData(false), so m_nNewBase becomes 0 as well.
        m_strNewBase.assign(1, '0');
    }
    UpdateData(false);
    m_nFormat = RomFormat::Binary;
}

void CConvertDialog::OnAddressChange() {
    // Taken first, so that paths typed since the last exchange are not shown away.
    UpdateData(true);
    const bool checked = IsItemChecked(kAddressChangeCheck);
    EnableItem(kNewBaseEdit, checked);
    if (checked && m_strNewBase.empty()) {
        m_strNewBase.assign(1, '0');
    }
    UpdateData(false);
}

// Keeps the edit to a text that parses as at most 8 hex digits by putting back the last good text
// whenever a change fails to parse.
void CConvertDialog::OnNewBaseUpdate() {
    if (m_bShowing) {
        return;
    }
    // Saved before UpdateData(true) overwrites the member with the edit's new text.
    const std::string previous = m_strNewBase;
    UpdateData(true);
    std::uint32_t value = 0;
    if (ParseHexDigits(m_strNewBase, 8, value)) {
        m_nNewBase = value;
        return;
    }
    // For example, if "1F" becomes "1FG" and the parse fails, the edit shows "1F" again and
    // m_nNewBase keeps the last good value.
    m_strNewBase = previous;
    m_bShowing = true;
    SetItemText(kNewBaseEdit, QString::fromStdString(previous));
    m_bShowing = false;
}

// Does nothing when the control is not a QProgressBar.
void CConvertDialog::SetProgress(int percent) {
    if (auto* bar = itemAs<QProgressBar>(kProgressBar)) {
        bar->setValue(percent);
        // The conversion runs inside the handler: paint now, not when it has ended.
        bar->repaint();
    }
}

void CConvertDialog::OnConvert() {
    UpdateData(true);
    // The bar is reset before the checks, so a rejected request still leaves it at 0.
    SetProgress(0);
    if (IsItemChecked(kAddressChangeCheck) && m_strNewBase.empty()) {
        ui::MessageBox(this, QString::fromUtf8(kNoAddress));
        return;
    }
    // m_nFormat stays None until one of the three format radios has been clicked.
    if (m_nFormat == RomFormat::None) {
        ui::MessageBox(this, QString::fromUtf8(kNoFormat));
        ui::MessageBox(this, WithPath(kSourceUnreadable, m_strSourcePath));
        return;
    }
    ConvertRequest request;
    request.sourcePath = m_strSourcePath;
    request.outputPath = m_strOutputPath;
    request.format = m_nFormat;
    // Binary input is never checked for sums; the record formats are checked only when the box is
    // ticked.
    request.verifyChecksums = m_nFormat != RomFormat::Binary && IsItemChecked(kChecksumCheck);
    // The new base is passed for binary input always and for the record formats only when the
    // address-change box is ticked; otherwise newBase keeps ConvertRequest's default.
    if (m_nFormat == RomFormat::Binary || IsItemChecked(kAddressChangeCheck)) {
        request.newBase = m_nNewBase;
    }
    // The button stays disabled while the conversion runs inside this handler, and is enabled
    // again only after the outcome has been shown.
    EnableItem(kConvertButton, false);
    const ConvertOutcome outcome =
        m_converter.Convert(request, [this](int percent) { SetProgress(percent); });
    ShowOutcome(outcome);
    EnableItem(kConvertButton, true);
}

void CConvertDialog::ShowOutcome(const ConvertOutcome& outcome) {
    // Source and output paths come from the members that OnConvert read, and a failed write shows
    // CauseText in place of "%s".
    switch (outcome.result) {
    case ConvertResult::Done:
        ui::MessageBox(this, QString::fromUtf8(kDone));
        return;
    case ConvertResult::NoFormat:
        ui::MessageBox(this, QString::fromUtf8(kNoFormat));
        ui::MessageBox(this, WithPath(kSourceUnreadable, m_strSourcePath));
        return;
    case ConvertResult::SourceUnreadable:
        ui::MessageBox(this, WithPath(kSourceUnreadable, m_strSourcePath));
        return;
    case ConvertResult::ChecksumMismatch:
        ui::MessageBox(this, WithPath(kChecksumWrong, m_strSourcePath));
        return;
    case ConvertResult::NotInFormat:
        ui::MessageBox(this, QString::fromUtf8(kWrongFormat));
        return;
    case ConvertResult::OutputUnavailable:
        ui::MessageBox(this, WithPath(kOutputUnavailable, m_strOutputPath));
        return;
    case ConvertResult::WriteFailed:
    case ConvertResult::Interrupted: // the page never stops a conversion
        ui::MessageBox(
            this,
            QString::fromUtf8(kWriteError).replace(QStringLiteral("%s"), CauseText(outcome.cause)));
        return;
    }
}

void CConvertDialog::SaveSettings(profile::ProfileFile& settingsFile) {
    // The edits are read first, so text typed but not yet exchanged is also saved.
    UpdateData(true);
    CProfileSection section;
    section.SetSection(kSection, settingsFile);
    bool ok = section.WriteString("CNV_CNV_PATH", m_strSourcePath);
    // Since ok comes after the call, every write is still tried after an earlier one fails; if the
    // first write fails, the other five are still written and only the trace reports it.
    ok = section.WriteString("CNV_WRT_PATH", m_strOutputPath) && ok;
    ok = section.WriteString("CNV_WRT_ADDR", m_strNewBase) && ok;
    ok = section.WriteInt("CNV_MODE", static_cast<int>(m_nFormat)) && ok;
    // Check box states are stored as 1 or 0.
    ok = section.WriteInt("CNV_CHK_ADDR", IsItemChecked(kAddressChangeCheck) ? 1 : 0) && ok;
    ok = section.WriteInt("CNV_CHK__SUM", IsItemChecked(kChecksumCheck) ? 1 : 0) && ok;
    if (!ok) {
        Trace("ConvertDialog: the settings could not all be written to " + settingsFile.Path() +
              "\n");
    }
}

} // namespace zelmor

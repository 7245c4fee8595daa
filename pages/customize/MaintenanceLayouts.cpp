// The six category layouts of the customization page: which pool controls each category shows,
// where (pixels of the page), and for which settings; captions, lists and the kind of control come
// with the offered setting.
#include "customize/OfferedSettings.h"
#include "pages/customize/MaintenanceDialog.h"

namespace zelmor {
namespace {

// Builds the QString from the view's pointer and explicit size, so the view need not end in a null
// character.
QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Memory switches: four rows of eight buttons, switch 8 on the left; a column frame per switch
// position and a row frame per memory switch. Memory switch 4 keeps its caption in 4006 and its
// value in 4007.
constexpr int kSwitchCaptionLabels[] = {4000, 4001, 4002, 4006};
// Index r of both arrays serves memory switch r + 1, which is also its setting number.
constexpr int kSwitchValueLabels[] = {4003, 4004, 4005, 4007};
// Column k carries position 8 - k and shows bit 7 - k of the switch byte, so position 1 is bit 0.
constexpr const char* kSwitchPositions[] = {"8", "7", "6", "5", "4", "3", "2", "1"};
constexpr int kSwitchRows = 4;
constexpr int kSwitchColumns = 8;
// Eight column frames 4050-4057 and four row frames 4058-4061 use the frame range exactly.
constexpr int kFirstColumnFrame = 4050;
constexpr int kFirstRowFrame = 4058;

} // namespace

// Places the captions first, then the value labels with their tooltips, then the frames, and last
// the 32 buttons 4400-4431.
void CMaintenanceDialog::LayoutMemorySwitches() {
    for (int r = 0; r < kSwitchRows; ++r) {
        const OfferedSetting& memorySwitch = OfferedSettingOf(r + 1);
        // Rows are 70 pixels apart, so the captions sit at y 188, 258, 328 and 398.
        PlaceLabel(kSwitchCaptionLabels[r], 90, 188 + 70 * r, 120, kLabelHeight,
                   Text(isEnglish() ? memorySwitch.english : memorySwitch.japanese));
    }
    for (int r = 0; r < kSwitchRows; ++r) {
        PlaceLabel(kSwitchValueLabels[r], 210, 188 + 70 * r, 40, kLabelHeight,
                   SwitchByteText(r + 1));
        // A missing record or an unknown byte gets the not-received tooltip; an empty QString
        // clears it once the byte is known.
        const SettingValue* record = m_model.Find(r + 1);
        item(kSwitchValueLabels[r])
            ->setToolTip(record != nullptr && record->Known() ? QString() : NotReceivedText());
    }
    for (int k = 0; k < kSwitchColumns; ++k) {
        // Column frames run from x 270 to 670 and from y 130 to 450, enclosing the buttons of all
        // four rows.
        PlaceLabel(kFirstColumnFrame + k, 270 + 50 * k, 130, 50, 320, Text(kSwitchPositions[k]));
    }
    for (int r = 0; r < kSwitchRows; ++r) {
        // Each row frame spans x 70 to 720, around its caption, value label and eight buttons.
        PlaceLabel(kFirstRowFrame + r, 70, 160 + 70 * r, 650, 60, QString());
    }
    for (int r = 0; r < kSwitchRows; ++r) {
        const int value = Value(r + 1);
        for (int k = 0; k < kSwitchColumns; ++k) {
            // For value 0x81, column k = 0 reads bit 7 and column k = 7 reads bit 0, so both are
            // checked and the other six are not.
            const bool checked = ((value >> (7 - k)) & 1) != 0;
            // The button id is 4400 + 8r + k: position 1 of memory switch 2 (r = 1, k = 7) is
            // 4415.
            PlaceCheckBox(4400 + kSwitchColumns * r + k, 280 + 50 * k, 180 + 70 * r, 30, checked,
                          Text(kSwitchPositions[k]));
        }
    }
}

void CMaintenanceDialog::LayoutInterface() {
    static constexpr LayoutRow kRows[] = {
        {4300, 6}, {4301, 7}, {4302, 8}, {4303, 9}, {4304, 10},
    };
    // The fields are labelX, labelWidth, controlX, controlWidth, firstY and rowStep, so five rows
    // run from y 150 to 350.
    LayoutRows({220, 150, 370, 120, 150, 50}, kRows);
}

void CMaintenanceDialog::LayoutMechanical() {
    static constexpr LayoutRow kRows[] = {
        {4300, 16}, {4301, 17}, {4302, 18}, {4303, 19},
        {4304, 20}, {4305, 21}, {4306, 33}, {4109, 15},
    };
    // Rows run from y 100 to 450; field 4109 comes last with spin button 4209.
    LayoutRows({160, 200, 370, 120, 100, 50}, kRows);
}

void CMaintenanceDialog::LayoutCharacter() {
    static constexpr LayoutRow kRows[] = {
        {4300, 36},
        {4301, 37},
        {4302, 38},
        {4303, 39},
    };
    // A 70-pixel step puts the four rows at y 150, 220, 290 and 360.
    LayoutRows({160, 170, 370, 150, 150, 70}, kRows);
}

void CMaintenanceDialog::LayoutPresenter() {
    // List 4300 shows setting 270 in both languages: the setting its selection is stored in.
    static constexpr LayoutRow kRows[] = {
        {4300, 270}, {4100, 271}, {4101, 272}, {4102, 273},
        {4103, 274}, {4104, 275}, {4105, 276}, {4301, 277},
    };
    if (isEnglish()) {
        // English captions start at x 130 and end at 350, while Japanese ones end at 330; the
        // controls start at 400 in both languages.
        LayoutRows({130, 220, 400, 200, 100, 50}, kRows);
    } else {
        LayoutRows({160, 170, 400, 200, 100, 50}, kRows);
    }
}

void CMaintenanceDialog::LayoutPageLayout() {
    static constexpr LayoutRow kRows[] = {
        {4300, 280}, {4100, 281}, {4101, 282}, {4102, 283},
        {4103, 284}, {4104, 285}, {4105, 286}, {4106, 287},
    };
    if (isEnglish()) {
        LayoutRows({130, 220, 400, 220, 100, 50}, kRows);
    } else {
        LayoutRows({160, 170, 400, 220, 100, 50}, kRows);
    }
}

// Row r's caption is always label 4000 + r, whatever control the row names.
void CMaintenanceDialog::LayoutRows(const RowGeometry& geometry, std::span<const LayoutRow> rows) {
    int y = geometry.firstY;
    int label = 4000;
    for (const LayoutRow& row : rows) {
        const OfferedSetting& offered = OfferedSettingOf(row.setting);
        PlaceLabel(label++, geometry.labelX, y, geometry.labelWidth, kLabelHeight,
                   Text(isEnglish() ? offered.english : offered.japanese));
        y += geometry.rowStep;
    }
    // y restarts so that each control lines up with its caption.
    y = geometry.firstY;
    for (const LayoutRow& row : rows) {
        const OfferedSetting& offered = OfferedSettingOf(row.setting);
        // The offered setting's kind, not the control id, picks the placement call.
        switch (offered.kind) {
        case OfferedKind::OptionList:
            PlaceOptionList(row.controlId, geometry.controlX, y, geometry.controlWidth,
                            isEnglish() ? offered.englishOptions : offered.japaneseOptions,
                            row.setting);
            break;
        case OfferedKind::OnOff:
            PlaceOnOffList(row.controlId, geometry.controlX, y, geometry.controlWidth, row.setting);
            break;
        case OfferedKind::Number:
            // Field 4105 is paired with spin button 4205.
            PlaceNumericEdit(row.controlId, row.controlId + 100, geometry.controlX, y,
                             geometry.controlWidth, row.setting);
            break;
        case OfferedKind::SwitchByte:
            // Only the caption is placed here, and y still advances one step.
            break; // the memory switches have a layout of their own
        }
        y += geometry.rowStep;
    }
}

} // namespace zelmor

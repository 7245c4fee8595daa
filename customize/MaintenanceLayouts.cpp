// The six category layouts of the customization page: which pool controls each category shows,
// where (pixels of the page), with which captions and which settings.
#include "customize/MaintenanceDialog.h"

namespace zelmor {
namespace {

// Converts the UTF-8 texts of the tables below.
QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Memory switches: four rows of eight buttons, switch 8 on the left; a column frame per switch
// position and a row frame per memory switch. Memory switch 4 keeps its caption in 4006 and its
// value in 4007.
constexpr int kSwitchCaptionLabels[] = {4000, 4001, 4002, 4006};
// Entry r pairs with kSwitchCaptionLabels[r] for the same switch row.
constexpr int kSwitchValueLabels[] = {4003, 4004, 4005, 4007};
constexpr const char* kSwitchCaptionsJa[] = {"メモリＳＷ１", "メモリＳＷ２", "メモリＳＷ３",
                                             "メモリＳＷ４"};
constexpr const char* kSwitchCaptionsEn[] = {"Memory Switch 1", "Memory Switch 2",
                                             "Memory Switch 3", "Memory Switch 4"};
// Column k shows switch position 8 - k, so column 0 is 8 and column 7 is 1.
constexpr const char* kSwitchPositions[] = {"8", "7", "6", "5", "4", "3", "2", "1"};
constexpr int kSwitchRows = 4;
constexpr int kSwitchColumns = 8;
// The columns take frames 4050-4057 and the rows take 4058-4061, which together fill the frame
// pool.
constexpr int kFirstColumnFrame = 4050;
constexpr int kFirstRowFrame = 4058;

} // namespace

void CMaintenanceDialog::LayoutMemorySwitches() {
    for (int r = 0; r < kSwitchRows; ++r) {
        // Each row sits 70 pixels below the last, so captions and values are at y 188, 258, 328
        // and 398.
        PlaceLabel(kSwitchCaptionLabels[r], 90, 188 + 70 * r, 120, kLabelHeight,
                   Text(m_bEnglish ? kSwitchCaptionsEn[r] : kSwitchCaptionsJa[r]));
    }
    for (int r = 0; r < kSwitchRows; ++r) {
        // The value fetched for r + 1 is printed with at least two hex digits: 5 gives "0x05".
        const auto value = static_cast<unsigned>(Value(r + 1));
        PlaceLabel(kSwitchValueLabels[r], 210, 188 + 70 * r, 40, kLabelHeight,
                   QString::asprintf("0x%02x", value));
    }
    for (int k = 0; k < kSwitchColumns; ++k) {
        // Each column frame is 50 wide and starts 50 after the last, from x 270 up to 620, so the
        // frames touch.
        PlaceLabel(kFirstColumnFrame + k, 270 + 50 * k, 130, 50, 320, Text(kSwitchPositions[k]));
    }
    for (int r = 0; r < kSwitchRows; ++r) {
        // Row frames are 650 wide from x 70 and 60 high, starting 28 pixels above each row's
        // caption.
        PlaceLabel(kFirstRowFrame + r, 70, 160 + 70 * r, 650, 60, QString());
    }
    for (int r = 0; r < kSwitchRows; ++r) {
        const int value = Value(r + 1);
        for (int k = 0; k < kSwitchColumns; ++k) {
            // Column k tests bit 7 - k: value 0x81 checks column 0 (switch 8) and column 7 (switch
            // 1).
            const bool checked = ((value >> (7 - k)) & 1) != 0;
            // Ids run 4400 + 8r + k, row by row; the last, row 3 column 7, is 4431, the pool's
            // last switch button. Each box sits 10 pixels inside its column frame.
            PlaceCheckBox(4400 + kSwitchColumns * r + k, 280 + 50 * k, 180 + 70 * r, 30, checked,
                          Text(kSwitchPositions[k]));
        }
    }
}

void CMaintenanceDialog::LayoutInterface() {
    // Each row holds the Japanese and English label, the control kind, its id, the setting number
    // and the option table for each language. Settings 6 to 10 fill lists 4300-4304.
    static constexpr LayoutRow kRows[] = {
        {"ボーレート    ", "Baud Rate   ", RowControl::OptionList, 4300, 6, kBaudRateOptions,
         kBaudRateOptions},
        {"データ長      ", "Data Length ", RowControl::OptionList, 4301, 7, kDataLengthOptions,
         kDataLengthOptions},
        {"ストップビット", "Stop Bit    ", RowControl::OptionList, 4302, 8, kStopBitOptions,
         kStopBitOptions},
        {"パリティビット", "Parity      ", RowControl::OptionList, 4303, 9, kParityOptionsJa,
         kParityOptionsEn},
        {"ビジー制御    ", "Flow Control", RowControl::OptionList, 4304, 10, kFlowControlOptions,
         kFlowControlOptions},
    };
    LayoutRows({220, 150, 370, 120, 150, 50}, kRows);
}

void CMaintenanceDialog::LayoutMechanical() {
    // Rows are placed in table order, so setting 15, the only numeric field, comes last, in field
    // 4109 with spin button 4209.
    static constexpr LayoutRow kRows[] = {
        {"分割数                    ", "Head Devine        ", RowControl::OptionList, 4300, 16,
         kHeadDivideOptionsJa, kHeadDivideOptionsEn},
        {"用紙種別                  ", "Paper Select       ", RowControl::OptionList, 4301, 17,
         kPaperTypeOptionsJa, kPaperTypeOptionsEn},
        {"印字速度                  ", "Print Speed        ", RowControl::OptionList, 4302, 18,
         kPrintSpeedOptions, kPrintSpeedOptions},
        {"印字濃度                  ", "Print Density      ", RowControl::OptionList, 4303, 19,
         kPrintDensityOptions, kPrintDensityOptions},
        {"ＡＣＫ出力タイミング      ", "Ack Timing         ", RowControl::OptionList, 4304, 20,
         kAckTimingOptionsJa, kAckTimingOptionsEn},
        {"ＢＵＳＹ出力タイミング    ", "Busy Timing        ", RowControl::OptionList, 4305, 21,
         kBusyTimingOptions, kBusyTimingOptions},
        {"２色紙通電エネルギー      ", "Second Color Energy", RowControl::OptionList, 4306, 33,
         kColorEnergyOptionsJa, kColorEnergyOptionsEn},
        {"用紙幅\t\t\t\t\t", "Peper Width Set  \t ", RowControl::NumericEdit, 4109, 15, {}, {}},
    };
    LayoutRows({160, 200, 370, 120, 100, 50}, kRows);
}

void CMaintenanceDialog::LayoutCharacter() {
    // OnOffList rows give no option tables; LayoutRows uses the tables only for OptionList.
    static constexpr LayoutRow kRows[] = {
        {"漢字有効             ", "Kanji             ", RowControl::OnOffList, 4300, 36, {}, {}},
        {"ＪＩＳ / シフトＪＩＳ", "JIS / Shift JIS   ", RowControl::OptionList, 4301, 37,
         kKanjiCodeOptionsJa, kKanjiCodeOptionsEn},
        {"キャラクターセット   ", "Code Page         ", RowControl::OptionList, 4302, 38,
         kCodePageOptionsJa, kCodePageOptionsEn},
        {"国際文字             ", "Int' Character Set", RowControl::OptionList, 4303, 39,
         kIntlCharSetOptionsJa, kIntlCharSetOptionsEn},
    };
    LayoutRows({160, 170, 370, 150, 150, 70}, kRows);
}

void CMaintenanceDialog::LayoutPresenter() {
    // List 4300 shows setting 270 in both languages: the setting its selection is stored in.
    static constexpr LayoutRow kRows[] = {
        {"プレゼンタ          ", "Presenter", RowControl::OnOffList, 4300, 270, {}, {}},
        {"フィード量          ", "Feed Volume Set", RowControl::NumericEdit, 4100, 271, {}, {}},
        {"正転監視時間        ",
         "Rotation Surveillance Time",
         RowControl::NumericEdit,
         4101,
         272,
         {},
         {}},
        {"逆転監視時間        ",
         "Reverse Surveillance Time",
         RowControl::NumericEdit,
         4102,
         273,
         {},
         {}},
        {"回収監視時間        ",
         "Recovery Surveillance Time",
         RowControl::NumericEdit,
         4103,
         274,
         {},
         {}},
        {"センサ監視時間      ",
         "Sensor Surveillance Time",
         RowControl::NumericEdit,
         4104,
         275,
         {},
         {}},
        {"カッタ距離          ", "Cutter Distance", RowControl::NumericEdit, 4105, 276, {}, {}},
        {"パーシャルカット指定", "Partial Cut Set", RowControl::OnOffList, 4301, 277, {}, {}},
    };
    // The two geometries differ only in their first two values.
    if (m_bEnglish) {
        LayoutRows({130, 220, 400, 200, 100, 50}, kRows);
    } else {
        LayoutRows({160, 170, 400, 200, 100, 50}, kRows);
    }
}

void CMaintenanceDialog::LayoutPageLayout() {
    // Settings 281 to 287 take fields 4100-4106 in order, with spin buttons 4200-4206 from
    // LayoutRows.
    static constexpr LayoutRow kRows[] = {
        {"用紙種別", "Paper Type", RowControl::OptionList, 4300, 280, kPaperModeOptionsJa,
         kPaperModeOptionsEn},
        {"上端距離", "Upper End Distance", RowControl::NumericEdit, 4100, 281, {}, {}},
        {"下端距離", "Lower End Distance", RowControl::NumericEdit, 4101, 282, {}, {}},
        {"頭出距離", "Head Distance", RowControl::NumericEdit, 4102, 283, {}, {}},
        {"カット距離", "Cut Distance", RowControl::NumericEdit, 4103, 284, {}, {}},
        {"用紙サイズ", "Paper Size", RowControl::NumericEdit, 4104, 285, {}, {}},
        {"用紙左サイズ", "Paper Left Size", RowControl::NumericEdit, 4105, 286, {}, {}},
        {"用紙右サイズ", "Paper Right Size", RowControl::NumericEdit, 4106, 287, {}, {}},
    };
    if (m_bEnglish) {
        LayoutRows({130, 220, 400, 220, 100, 50}, kRows);
    } else {
        LayoutRows({160, 170, 400, 220, 100, 50}, kRows);
    }
}

void CMaintenanceDialog::LayoutRows(const RowGeometry& geometry, std::span<const LayoutRow> rows) {
    int y = geometry.firstY;
    // Labels always start at 4000, one per row, so a layout can have at most 32 rows within labels
    // 4000-4031.
    int label = 4000;
    for (const LayoutRow& row : rows) {
        PlaceLabel(label++, geometry.labelX, y, geometry.labelWidth, kLabelHeight,
                   Text(m_bEnglish ? row.english : row.japanese));
        y += geometry.rowStep;
    }
    // The second pass starts at the same y, so row i's control lines up with its label at firstY +
    // i * rowStep.
    y = geometry.firstY;
    for (const LayoutRow& row : rows) {
        switch (row.control) {
        case RowControl::OptionList:
            // The option table follows the page language; the row's setting goes with it.
            PlaceOptionList(row.controlId, geometry.controlX, y, geometry.controlWidth,
                            m_bEnglish ? row.englishOptions : row.japaneseOptions, row.setting);
            break;
        case RowControl::OnOffList:
            PlaceOnOffList(row.controlId, geometry.controlX, y, geometry.controlWidth, row.setting);
            break;
        case RowControl::NumericEdit:
            // The spin button's id is the field's id plus 100: field 4100 gets 4200.
            PlaceNumericEdit(row.controlId, row.controlId + 100, geometry.controlX, y,
                             geometry.controlWidth, row.setting);
            break;
        }
        y += geometry.rowStep;
    }
}

} // namespace zelmor

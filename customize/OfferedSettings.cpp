/*
 * Holds the table of settings the customization page offers and answers the page's questions about
 * them: lookup by number, captions without padding, how many rows a list has, whether a wire value
 * can be shown and how it is shown. Lookups return pointers or references into the static table,
 * so they stay valid for the whole program. Showing a list value goes through WireToRow of
 * SettingEncoding.cpp, which turns the wire code into a row before that row's label is taken from
 * the table of the chosen language.
 */
#include "customize/OfferedSettings.h"

#include "customize/SettingEncoding.h"
#include "platform/text/Catalogue.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace zelmor {
namespace {

using K = OfferedKind;

// Every setting the page offers, in page order, with its caption exactly as the category layouts
// show it: the blanks and tabs after a caption are the page's own padding.
constexpr std::array<OfferedSetting, 37> kOfferedSettings = {{
    {1, "メモリＳＷ１", "Memory Switch 1", K::SwitchByte, {}, {}},
    {2, "メモリＳＷ２", "Memory Switch 2", K::SwitchByte, {}, {}},
    {3, "メモリＳＷ３", "Memory Switch 3", K::SwitchByte, {}, {}},
    {4, "メモリＳＷ４", "Memory Switch 4", K::SwitchByte, {}, {}},
    {6, "ボーレート    ", "Baud Rate   ", K::OptionList, kBaudRateOptions, kBaudRateOptions},
    {7, "データ長      ", "Data Length ", K::OptionList, kDataLengthOptions, kDataLengthOptions},
    {8, "ストップビット", "Stop Bit    ", K::OptionList, kStopBitOptions, kStopBitOptions},
    {9, "パリティビット", "Parity      ", K::OptionList, kParityOptionsJa, kParityOptionsEn},
    {10, "ビジー制御    ", "Flow Control", K::OptionList, kFlowControlOptions, kFlowControlOptions},
    {16, "分割数                    ", "Head Divide        ", K::OptionList, kHeadDivideOptionsJa,
     kHeadDivideOptionsEn},
    {17, "用紙種別                  ", "Paper Select       ", K::OptionList, kPaperTypeOptionsJa,
     kPaperTypeOptionsEn},
    {18, "印字速度                  ", "Print Speed        ", K::OptionList, kPrintSpeedOptions,
     kPrintSpeedOptions},
    {19, "印字濃度                  ", "Print Density      ", K::OptionList, kPrintDensityOptions,
     kPrintDensityOptions},
    {20, "ＡＣＫ出力タイミング      ", "Ack Timing         ", K::OptionList, kAckTimingOptionsJa,
     kAckTimingOptionsEn},
    {21, "ＢＵＳＹ出力タイミング    ", "Busy Timing        ", K::OptionList, kBusyTimingOptions,
     kBusyTimingOptions},
    {33, "２色紙通電エネルギー      ", "Second Color Energy", K::OptionList, kColorEnergyOptionsJa,
     kColorEnergyOptionsEn},
    {15, "用紙幅\t\t\t\t\t", "Paper Width Set  \t ", K::Number, {}, {}},
    {36, "漢字有効             ", "Kanji             ", K::OnOff, {}, {}},
    {37, "ＪＩＳ / シフトＪＩＳ", "JIS / Shift JIS   ", K::OptionList, kKanjiCodeOptionsJa,
     kKanjiCodeOptionsEn},
    {38, "キャラクターセット   ", "Code Page         ", K::OptionList, kCodePageOptionsJa,
     kCodePageOptionsEn},
    {39, "国際文字             ", "Int' Character Set", K::OptionList, kIntlCharSetOptionsJa,
     kIntlCharSetOptionsEn},
    {270, "プレゼンタ          ", "Presenter", K::OnOff, {}, {}},
    {271, "フィード量          ", "Feed Volume Set", K::Number, {}, {}},
    {272, "正転監視時間        ", "Rotation Surveillance Time", K::Number, {}, {}},
    {273, "逆転監視時間        ", "Reverse Surveillance Time", K::Number, {}, {}},
    {274, "回収監視時間        ", "Recovery Surveillance Time", K::Number, {}, {}},
    {275, "センサ監視時間      ", "Sensor Surveillance Time", K::Number, {}, {}},
    {276, "カッタ距離          ", "Cutter Distance", K::Number, {}, {}},
    {277, "パーシャルカット指定", "Partial Cut Set", K::OnOff, {}, {}},
    {280, "用紙種別", "Paper Type", K::OptionList, kPaperModeOptionsJa, kPaperModeOptionsEn},
    {281, "上端距離", "Upper End Distance", K::Number, {}, {}},
    {282, "下端距離", "Lower End Distance", K::Number, {}, {}},
    {283, "頭出距離", "Head Distance", K::Number, {}, {}},
    {284, "カット距離", "Cut Distance", K::Number, {}, {}},
    {285, "用紙サイズ", "Paper Size", K::Number, {}, {}},
    {286, "用紙左サイズ", "Paper Left Size", K::Number, {}, {}},
    {287, "用紙右サイズ", "Paper Right Size", K::Number, {}, {}},
}};

// Rows of a list end at the first empty label, as the page fills them.
std::size_t RowCount(OptionTable options) {
    // Counts from the front and stops at the first empty label or at the span's end; an empty span
    // gives 0. Every table of OptionTables.h has a label in each row, so for them this equals the
    // table's size, e.g. 5 for kBaudRateOptions.
    std::size_t rows = 0;
    while (rows < options.size() && !options[rows].label.empty()) {
        ++rows;
    }
    return rows;
}

std::string_view Trimmed(std::string_view text) {
    // Only ' ' and '\t' count as padding, and a text of nothing but padding gives an empty view.
    // Example: "Paper Width Set  \t " has its last non-padding character at index 14, so substr(0,
    // 15) gives "Paper Width Set".
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

// Linear search over the 37 entries; each number appears once in the table, so the first match is
// the only one, and the pointer is into static storage.
const OfferedSetting* FindOfferedSetting(int number) {
    for (const OfferedSetting& setting : kOfferedSettings) {
        if (setting.number == number) {
            return &setting;
        }
    }
    return nullptr;
}

// The view points into the static caption; any language other than Japanese gets the English
// caption.
std::string_view OfferedName(const OfferedSetting& setting, Language language) {
    return Trimmed(language == Language::Japanese ? setting.japanese : setting.english);
}

// Stops the program instead of returning null for a number outside the table, so callers must pass
// only numbers the table holds.
const OfferedSetting& OfferedSettingOf(int number) {
    const OfferedSetting* setting = FindOfferedSetting(number);
    if (setting == nullptr) {
        std::abort(); // the page names only settings of the table
    }
    return *setting;
}

std::size_t ListRowCount(const OfferedSetting& setting) {
    switch (setting.kind) {
    case OfferedKind::OptionList:
        // Counts only the Japanese table; every list's Japanese and English tables have the same
        // number of rows, so the count holds for both languages.
        return RowCount(setting.japaneseOptions);
    case OfferedKind::OnOff:
        return 2;
    case OfferedKind::SwitchByte:
    case OfferedKind::Number:
        break;
    }
    return 0;
}

bool IsShowable(const OfferedSetting& setting, std::int32_t value) {
    switch (setting.kind) {
    case OfferedKind::SwitchByte:
        // A switch byte is showable only in 0..255, so 256 fails. List and OFF/ON values pass only
        // when ListCodes holds them: for setting 280 the wire value 48 passes and 2 does not.
        return value >= 0 && value <= 0xFF;
    case OfferedKind::OptionList:
    case OfferedKind::OnOff:
        return WireToRow(setting.number, WireCode{value}).has_value();
    case OfferedKind::Number:
        break;
    }
    return true;
}

std::string UnknownValueText(std::int32_t value, Language language) {
    return text::kOfferedTexts.In(language).unknownValue + std::to_string(value);
}

std::string ShownValue(const OfferedSetting& setting, std::int32_t value, Language language) {
    switch (setting.kind) {
    case OfferedKind::SwitchByte: {
        char text[16];
        // Masks to the low byte before printing, so 31 shows as "0x1f" and a value outside 0..255
        // still prints just two hex digits.
        std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(value) & 0xFFu);
        return text;
    }
    case OfferedKind::OptionList:
    case OfferedKind::OnOff: {
        // Example: setting 280 with wire value 49 finds 49 at index 2 of its own codes, so row 2
        // shows as "Black Mark Receipt" in English; setting 6 has no own codes, so wire value 3 is
        // row 3, shown as "19200bps".
        const std::optional<ListRow> row = WireToRow(setting.number, WireCode{value});
        if (!row) {
            return UnknownValueText(value, language);
        }
        if (setting.kind == OfferedKind::OnOff) {
            // OFF/ON codes are 0 and 1, so row 0 is OFF and row 1 is ON; these texts are the same
            // in both languages.
            return row->index == 0 ? "OFF" : "ON";
        }
        const OptionTable options =
            language == Language::Japanese ? setting.japaneseOptions : setting.englishOptions;
        // A row beyond the chosen table's filled rows falls through to the bare number instead of
        // reading past the table.
        if (static_cast<std::size_t>(row->index) < RowCount(options)) {
            return std::string(Trimmed(options[static_cast<std::size_t>(row->index)].label));
        }
        break;
    }
    case OfferedKind::Number:
        break;
    }
    return std::to_string(value);
}

} // namespace zelmor

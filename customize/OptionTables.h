/*
 * Defines the page's option lists as constant tables of rows, each a code and a padded label.
 * OfferedSettings.cpp pairs each list setting with a Japanese and an English table, counts rows up
 * to the first empty label, and shows a row's label with its padding trimmed. Which row a wire
 * value selects is decided in SettingEncoding.cpp, either by the setting's own codes or by row
 * number, so a table's row order must follow the order of those codes.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zelmor {

// One row of an option list: the page shows `label` and works with the row's position; `code`
// is the position + 1 in every table but the Japanese paper-mode table, which holds the
// printer's codes. Labels keep their blanks: the lists line up in the page's fixed-width font.
// The printer's labels were Shift-JIS texts of at most 31 bytes; they are UTF-8 here.
struct OptionEntry {
    // Row position + 1 in most tables; the Japanese paper-mode table holds 0, 48, 49, 64 and 65,
    // the same values as kPaperModeCodes of SettingEncoding.cpp.
    std::int32_t code;
    // Must not be empty in a filled row, because RowCount stops at the first empty label and rows
    // after it would not be offered.
    std::string_view label;
};

using OptionTable = std::span<const OptionEntry>;

// Tables without a language suffix serve both languages.
inline constexpr std::array<OptionEntry, 5> kBaudRateOptions = {{
    {1, "  2400bps"},
    {2, "  4800bps"},
    {3, "  9600bps"},
    {4, " 19200bps"},
    {5, " 38400bps"},
}};

// Offered for setting 7, which has no codes of its own, so wire value 0 selects "8bit" and 1
// selects "7bit".
inline constexpr std::array<OptionEntry, 2> kDataLengthOptions = {{
    {1, "8bit"},
    {2, "7bit"},
}};

inline constexpr std::array<OptionEntry, 2> kStopBitOptions = {{
    {1, "1bit"},
    {2, "2bit"},
}};

// Setting 9 uses this table for Japanese and kParityOptionsEn for English; both must keep the same
// row count and order, because ListRowCount counts only the Japanese one.
inline constexpr std::array<OptionEntry, 3> kParityOptionsJa = {{
    {1, "なし        "},
    {2, "偶数パリティ"},
    {3, "奇数パリティ"},
}};

inline constexpr std::array<OptionEntry, 3> kParityOptionsEn = {{
    {1, "None        "},
    {2, "Even        "},
    {3, "Odd         "},
}};

inline constexpr std::array<OptionEntry, 2> kFlowControlOptions = {{
    {1, "DTR/DSR "},
    {2, "XON/XOFF"},
}};

inline constexpr std::array<OptionEntry, 4> kHeadDivideOptionsJa = {{
    {1, "分割なし"},
    {2, "２分割  "},
    {3, "３分割  "},
    {4, "４分割  "},
}};

inline constexpr std::array<OptionEntry, 4> kHeadDivideOptionsEn = {{
    {1, "None    "},
    {2, "2       "},
    {3, "3       "},
    {4, "4       "},
}};

inline constexpr std::array<OptionEntry, 4> kPaperTypeOptionsJa = {{
    {1, "普通紙  "},
    {2, "複写紙  "},
    {3, "２色紙  "},
    {4, "ラベル紙"},
}};

inline constexpr std::array<OptionEntry, 4> kPaperTypeOptionsEn = {{
    {1, "Normal"},
    {2, "Copy  "},
    {3, "Color "},
    {4, "Label "},
}};

// Setting 18 takes the codes 1 to 9, so wire value 9 is row 8, shown as "100%"; wire value 0 has
// no row and shows as an unknown value.
inline constexpr std::array<OptionEntry, 9> kPrintSpeedOptions = {{
    {1, " 84%"},
    {2, " 86%"},
    {3, " 88%"},
    {4, " 90%"},
    {5, " 92%"},
    {6, " 94%"},
    {7, " 96%"},
    {8, " 98%"},
    {9, "100%"},
}};

// Setting 19 has no codes of its own, so the wire value is the row: 6 shows as "100%" and 14 as
// "140%".
inline constexpr std::array<OptionEntry, 15> kPrintDensityOptions = {{
    {1, " 70%"},
    {2, " 75%"},
    {3, " 80%"},
    {4, " 85%"},
    {5, " 90%"},
    {6, " 95%"},
    {7, "100%"},
    {8, "105%"},
    {9, "110%"},
    {10, "115%"},
    {11, "120%"},
    {12, "125%"},
    {13, "130%"},
    {14, "135%"},
    {15, "140%"},
}};

inline constexpr std::array<OptionEntry, 3> kAckTimingOptionsJa = {{
    {1, "BUSY出力前"},
    {2, "BUSY同期  "},
    {3, "BUSY出力後"},
}};

inline constexpr std::array<OptionEntry, 3> kAckTimingOptionsEn = {{
    {1, "ACK in    BUSY"},
    {2, "ACK while BUSY"},
    {3, "ACK after BUSY"},
}};

inline constexpr std::array<OptionEntry, 4> kBusyTimingOptions = {{
    {1, "256 : 26"},
    {2, "512 : 40"},
    {3, "256 : 50"},
    {4, "512 : 60"},
}};

// Setting 33 takes codes 1 to 5: wire value 1 is row 0, shown as "２倍" in Japanese and "2" in
// English.
inline constexpr std::array<OptionEntry, 5> kColorEnergyOptionsJa = {{
    {1, "２倍"},
    {2, "３倍"},
    {3, "４倍"},
    {4, "５倍"},
    {5, "６倍"},
}};

inline constexpr std::array<OptionEntry, 5> kColorEnergyOptionsEn = {{
    {1, "2"},
    {2, "3"},
    {3, "4"},
    {4, "5"},
    {5, "6"},
}};

inline constexpr std::array<OptionEntry, 2> kKanjiCodeOptionsJa = {{
    {1, "シフトＪＩＳ"},
    {2, "ＪＩＳ      "},
}};

inline constexpr std::array<OptionEntry, 2> kKanjiCodeOptionsEn = {{
    {1, "Shift JIS"},
    {2, "JIS      "},
}};

// Thirteen rows give setting 38 the wire values 0 to 12; only the last label differs from the
// English table.
inline constexpr std::array<OptionEntry, 13> kCodePageOptionsJa = {{
    {1, "Code437     "},
    {2, "CodeKatakana"},
    {3, "Code850     "},
    {4, "Code860     "},
    {5, "Code863     "},
    {6, "Code865     "},
    {7, "Code852     "},
    {8, "Code866     "},
    {9, "Code857     "},
    {10, "CodeWindows "},
    {11, "CodeSpace   "},
    {12, "PC864       "},
    {13, "ﾀｲｺｰﾄﾞ18    "},
}};

inline constexpr std::array<OptionEntry, 13> kCodePageOptionsEn = {{
    {1, "Code437     "},
    {2, "CodeKatakana"},
    {3, "Code850     "},
    {4, "Code860     "},
    {5, "Code863     "},
    {6, "Code865     "},
    {7, "Code852     "},
    {8, "Code866     "},
    {9, "Code857     "},
    {10, "CodeWindows "},
    {11, "CodeSpace   "},
    {12, "PC864       "},
    {13, "Thai18      "},
}};

// Fourteen rows give setting 39 the wire values 0 to 13.
inline constexpr std::array<OptionEntry, 14> kIntlCharSetOptionsJa = {{
    {1, "アメリカ      "},
    {2, "フランス      "},
    {3, "ドイツ        "},
    {4, "イギリス      "},
    {5, "デンマーク    "},
    {6, "スウェーデン  "},
    {7, "イタリア      "},
    {8, "スペイン      "},
    {9, "日本          "},
    {10, "ノルウェー    "},
    {11, "デンマーク２  "},
    {12, "スペイン２    "},
    {13, "ラテンアメリカ"},
    {14, "韓国          "},
}};

inline constexpr std::array<OptionEntry, 14> kIntlCharSetOptionsEn = {{
    {1, "U.S.A         "},
    {2, "France        "},
    {3, "Germany       "},
    {4, "U.K           "},
    {5, "Denmark       "},
    {6, "Sweden        "},
    {7, "Italy         "},
    {8, "Spain         "},
    {9, "Japan         "},
    {10, "Norway        "},
    {11, "Denmark 2     "},
    {12, "Spain 2       "},
    {13, "Latin America "},
    {14, "Korea         "},
}};

// Setting 280 takes the codes 0, 48, 49, 64, 65 by row, so the row order here must follow
// kPaperModeCodes; wire value 64 is row 3.
inline constexpr std::array<OptionEntry, 5> kPaperModeOptionsJa = {{
    {0, "未設定                      "},
    {48, "ブラックマークなしレシート  "},
    {49, "ブラックマークありレシート  "},
    {64, "ブラックマークなしラベル紙  "},
    {65, "ブラックマークありラベル紙  "},
}};

// Codes here are positions + 1, unlike the Japanese table, but both are shown by row, so the same
// wire value picks the same row in either language.
inline constexpr std::array<OptionEntry, 5> kPaperModeOptionsEn = {{
    {1, "None                     "},
    {2, "No Black Mark Receipt    "},
    {3, "Black Mark Receipt       "},
    {4, "No Black Mark Label Paper"},
    {5, "Black Mark  Label Paper  "},
}};
} // namespace zelmor

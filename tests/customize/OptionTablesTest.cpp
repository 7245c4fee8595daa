/*
 * Checks the program's option tables, which are lists of code and label pairs, against figures
 * restated here: each table's row count, the one width every label is padded to, the code each row
 * carries, and a sample of exact labels. Each test walks Tables(), so a table is checked only once
 * it has a row there. Widths are measured in Shift-JIS bytes by ShiftJisWidth, which decodes the
 * UTF-8 text by hand and counts each character as one byte or two.
 */
#include "customize/OptionTables.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zelmor {
namespace {

// Bytes the label took in the printer's Shift-JIS: ASCII and half-width katakana one byte,
// every other character two.
int ShiftJisWidth(std::string_view utf8) {
    // Decodes one UTF-8 sequence at a time into a code point and adds 1 or 2 for it. Example: "２分割
    // " holds three characters that are neither ASCII nor half-width katakana, giving 2 + 2 + 2,
    // and two blanks that add 1 each, for 8, which is the width of HeadDivideJa.
    int width = 0;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The sequence length is read from the lead byte alone: below 0x80 it is one byte, below
        // 0xE0 two, below 0xF0 three, and four otherwise.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte. For a three-byte sequence it is 0xFF
        // >> 4 = 0x0F, which keeps the low four bits.
        char32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) {
            // Each continuation byte adds its low six bits below those already gathered.
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        // U+FF61 to U+FF9F is the half-width katakana block. For example, "ﾀｲｺｰﾄﾞ18    " counts
        // six such characters, two digits and four blanks, one each, for 12.
        width += (code < 0x80 || (code >= 0xFF61 && code <= 0xFF9F)) ? 1 : 2;
        i += length;
    }
    return width;
}

// One table under test. The name reaches the failure output through SCOPED_TRACE.
struct TableCase {
    const char* name;
    OptionTable table;
    size_t rows;
    int width; // every label of a table is padded to this many Shift-JIS bytes
};

std::vector<TableCase> Tables() {
    return {
        {"BaudRate", kBaudRateOptions, 5, 9},
        {"DataLength", kDataLengthOptions, 2, 4},
        {"StopBit", kStopBitOptions, 2, 4},
        {"ParityJa", kParityOptionsJa, 3, 12},
        {"ParityEn", kParityOptionsEn, 3, 12},
        {"FlowControl", kFlowControlOptions, 2, 8},
        {"HeadDivideJa", kHeadDivideOptionsJa, 4, 8},
        {"HeadDivideEn", kHeadDivideOptionsEn, 4, 8},
        {"PaperTypeJa", kPaperTypeOptionsJa, 4, 8},
        {"PaperTypeEn", kPaperTypeOptionsEn, 4, 6},
        {"PrintSpeed", kPrintSpeedOptions, 9, 4},
        {"PrintDensity", kPrintDensityOptions, 15, 4},
        {"AckTimingJa", kAckTimingOptionsJa, 3, 10},
        {"AckTimingEn", kAckTimingOptionsEn, 3, 14},
        {"BusyTiming", kBusyTimingOptions, 4, 8},
        {"ColorEnergyJa", kColorEnergyOptionsJa, 5, 4},
        {"ColorEnergyEn", kColorEnergyOptionsEn, 5, 1},
        {"KanjiCodeJa", kKanjiCodeOptionsJa, 2, 12},
        {"KanjiCodeEn", kKanjiCodeOptionsEn, 2, 9},
        {"CodePageJa", kCodePageOptionsJa, 13, 12},
        {"CodePageEn", kCodePageOptionsEn, 13, 12},
        {"IntlCharSetJa", kIntlCharSetOptionsJa, 14, 14},
        {"IntlCharSetEn", kIntlCharSetOptionsEn, 14, 14},
        {"PaperModeJa", kPaperModeOptionsJa, 5, 28},
        {"PaperModeEn", kPaperModeOptionsEn, 5, 25},
    };
}

// A wrong row count is fatal: ASSERT_EQ inside the loop returns from the whole test, so the tables
// after it go unchecked. Each label must be non-empty and exactly its table's width. The bound of
// 31 still holds even if a width in Tables() is raised.
TEST(OptionTables, RowsLabelsPaddedAlikeAndFittingTheOldLabelField) {
    for (const TableCase& c : Tables()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.table.size(), c.rows);
        for (const OptionEntry& entry : c.table) {
            EXPECT_FALSE(entry.label.empty());
            EXPECT_EQ(ShiftJisWidth(entry.label), c.width) << '"' << entry.label << '"';
            EXPECT_LE(ShiftJisWidth(entry.label), 31);
        }
    }
}

TEST(OptionTables, CodesArePositionPlusOneButTheJapanesePaperModeHoldsPrinterCodes) {
    for (const TableCase& c : Tables()) {
        SCOPED_TRACE(c.name);
        // Comparing data() pointers singles out that one table by its storage, not by its name or
        // its contents.
        if (c.table.data() == kPaperModeOptionsJa.data()) {
            continue;
        }
        for (size_t i = 0; i < c.table.size(); ++i) {
            EXPECT_EQ(c.table[i].code, static_cast<int>(i) + 1);
        }
    }
    std::vector<int> codes;
    for (const OptionEntry& entry : kPaperModeOptionsJa) {
        codes.push_back(entry.code);
    }
    // Only this table's codes are not 1 to n. They are listed as they stand.
    EXPECT_EQ(codes, (std::vector<int>{0, 48, 49, 64, 65}));
}

// The padding blanks are part of each label, so the compared strings must match to the last blank.
TEST(OptionTables, LabelsAsThePrinterUsersKnowThem) {
    EXPECT_EQ(kBaudRateOptions[0].label, "  2400bps");
    EXPECT_EQ(kBaudRateOptions[4].label, " 38400bps");
    EXPECT_EQ(kParityOptionsJa[1].label, "偶数パリティ");
    EXPECT_EQ(kFlowControlOptions[0].label, "DTR/DSR ");
    EXPECT_EQ(kHeadDivideOptionsJa[1].label, "２分割  ");
    EXPECT_EQ(kPrintSpeedOptions[0].label, " 84%");
    EXPECT_EQ(kPrintSpeedOptions[8].label, "100%");
    EXPECT_EQ(kPrintDensityOptions[14].label, "140%");
    EXPECT_EQ(kAckTimingOptionsEn[0].label, "ACK in    BUSY");
    EXPECT_EQ(kBusyTimingOptions[3].label, "512 : 60");
    EXPECT_EQ(kColorEnergyOptionsJa[4].label, "６倍");
    EXPECT_EQ(kKanjiCodeOptionsJa[0].label, "シフトＪＩＳ");
    EXPECT_EQ(kCodePageOptionsJa[12].label, "ﾀｲｺｰﾄﾞ18    ");
    EXPECT_EQ(kCodePageOptionsEn[12].label, "Thai18      ");
    // The first twelve code page rows are the same in both languages. Only row 12 differs, as the
    // two checks above show.
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(kCodePageOptionsEn[i].label, kCodePageOptionsJa[i].label) << i;
    }
    EXPECT_EQ(kIntlCharSetOptionsJa[12].label, "ラテンアメリカ");
    EXPECT_EQ(kIntlCharSetOptionsEn[6].label, "Italy         ");
    EXPECT_EQ(kPaperModeOptionsJa[0].label, "未設定                      ");
    EXPECT_EQ(kPaperModeOptionsEn[4].label, "Black Mark  Label Paper  ");
}

} // namespace
} // namespace zelmor

/*
 * Checks ParseSettingsLine against a table of raw lines. Each case's bytes are handed over as a
 * uint8_t span, and the parsed kind is compared. The number and value are compared only when the
 * expected kind is Setting or End. PrintTo renders each line with its control bytes escaped, so a
 * failing case can be read in the test output. The cases cover the three line endings, missing
 * parts, the end markers 999 and 0, stray characters, int32 overflow and a cutoff at 256 bytes.
 */
#include "customize/SettingsLineParser.h"

#include <gtest/gtest.h>
#include <string>

namespace zelmor {
namespace {

using Kind = ParsedSettingsLine::Kind;

// One parser input and its expected result; number and value matter only for the Setting and End
// kinds, and are 0 otherwise.
struct LineCase {
    std::string line;
    Kind kind;
    std::int32_t number;
    std::int32_t value;
};

// gtest finds this through argument-dependent lookup and uses it to print a failing parameter. CR,
// LF and other bytes below 0x20 are written as escapes, and lines over 40 bytes get their length
// appended so the long cases can be told apart.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << '"';
    for (const char ch : c.line) {
        if (ch == '\r') {
            *out << "\\r";
        } else if (ch == '\n') {
            *out << "\\n";
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            *out << "\\x" << std::hex << int(ch) << std::dec;
        } else {
            *out << ch;
        }
    }
    *out << '"' << (c.line.size() > 40 ? " (" + std::to_string(c.line.size()) + " bytes)" : "");
}

class ParseSettingsLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ParseSettingsLineTest, Reads) {
    const LineCase& c = GetParam();
    // The parser takes bytes, so the string's chars are reinterpreted as uint8_t without copying.
    const ParsedSettingsLine parsed = ParseSettingsLine(
        std::span(reinterpret_cast<const std::uint8_t*>(c.line.data()), c.line.size()));
    EXPECT_EQ(parsed.kind, c.kind);
    // Empty and Dropped lines carry no number or value, so their fields are not compared.
    if (c.kind == Kind::Setting || c.kind == Kind::End) {
        EXPECT_EQ(parsed.number, c.number);
        EXPECT_EQ(parsed.value, c.value);
    }
}

// 253 zeros followed by "016" makes exactly 256 bytes with no line end; the cases below show the
// parser takes this as a whole line with number 16, and that a 257th byte changes nothing.
const std::string k256Digits = std::string(253, '0') + "016"; // no CR or LF in 256 bytes

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseSettingsLineTest,
    testing::Values(
        LineCase{"016,00004\r\n", Kind::Setting, 16, 4},
        LineCase{"281,00012\r\n", Kind::Setting, 281, 12}, LineCase{"1,5\n", Kind::Setting, 1, 5},
        LineCase{"1,5\r", Kind::Setting, 1, 5},
        LineCase{"16\r\n", Kind::Setting, 16, 0}, // no comma: the value is 0
        LineCase{"7,\r\n", Kind::Setting, 7, 0},
        LineCase{"16,4\r\n9,9\r\n", Kind::Setting, 16, 4}, // only up to the first line end
        LineCase{"999,00000\r\n", Kind::End, 999, 0},
        LineCase{"999\r\n", Kind::End, 999, 0}, // the number alone ends it
        LineCase{"999,5\r\n", Kind::End, 999, 5}, LineCase{"0,0\r\n", Kind::End, 0, 0},
        LineCase{",5\r\n", Kind::End, 0, 5}, LineCase{"0\r\n", Kind::End, 0, 0},
        LineCase{"\r\n", Kind::Empty, 0, 0}, LineCase{"\n", Kind::Empty, 0, 0},
        LineCase{"", Kind::Empty, 0, 0}, LineCase{"12a,5\r\n", Kind::Dropped, 0, 0},
        LineCase{"12,5 \r\n", Kind::Dropped, 0, 0}, LineCase{"-1,5\r\n", Kind::Dropped, 0, 0},
        LineCase{std::string("1,\0"
                             "5\r\n",
                             6),
                 Kind::Dropped, 0, 0},
        LineCase{"1,2,3\r\n", Kind::Dropped, 0, 0},              // a second comma
        LineCase{"281,00010282,00020\r\n", Kind::Dropped, 0, 0}, // two lines run together
        LineCase{"999,1,2\r\n", Kind::Dropped, 0, 0},
        LineCase{"2147483647,5\r\n", Kind::Setting, 2147483647, 5},
        LineCase{"2147483648,5\r\n", Kind::Dropped, 0, 0}, // overflow of the number
        LineCase{"4294967297,5\r\n", Kind::Dropped, 0, 0}, // would wrap to setting 1
        LineCase{"1,2147483647\r\n", Kind::Setting, 1, 2147483647},
        LineCase{"1,4294967296\r\n", Kind::Dropped, 0, 0}, // overflow of the value
        LineCase{"1," + std::string(240, '0') + "7\r\n", Kind::Setting, 1, 7}, // leading zeros
        LineCase{k256Digits, Kind::Setting, 16, 0},           // taken as complete at 256 bytes
        LineCase{k256Digits + "x\r\n", Kind::Setting, 16, 0}, // byte 257 is not looked at
        LineCase{std::string(256, '0'), Kind::End, 0, 0}));

} // namespace
} // namespace zelmor

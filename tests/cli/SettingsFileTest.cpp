// Reading a settings file of "number,value" lines, and how an offered setting's value shows.

#include "cli/SettingsFile.h"

#include "customize/OfferedSettings.h"

#include <gtest/gtest.h>

using zelmor::cli::ParseSettingsFile;

namespace {

// Checks how the settings-file parser sorts each line of a text into an accepted setting, a
// refused line, or neither. Blank lines and lines holding only a comment count toward line numbers
// but give neither. A line is accepted when it has one decimal number, a comma and one decimal
// value, with spaces allowed around either field. Accepted settings and refused lines each keep
// their line number and their text, in file order. The last tests look up offered settings by
// number and check how their values show in each language.
TEST(SettingsFile, LinesCommentsAndRefusals) {
    const auto contents = ParseSettingsFile("001,00031  # Memory Switch 1: 0x1f\r\n"
                                            "\n"
                                            "   # a comment of its own\n"
                                            " 281 , 12 \n"
                                            "282,-5\n"
                                            "016\n"
                                            "016,3,4\n"
                                            "016,0x3\n"
                                            "-16,3\n"
                                            ",3\n"
                                            "99999999999,1\n"
                                            "015,00058");
    ASSERT_EQ(contents.settings.size(), 4u);
    EXPECT_EQ(contents.settings[0].lineNumber, 1);
    EXPECT_EQ(contents.settings[0].number, 1);
    EXPECT_EQ(contents.settings[0].wireValue, 31);
    // The text keeps the trailing comment but drops the "\r\n", so a line ended the Windows way
    // reads the same as one ended by "\n".
    EXPECT_EQ(contents.settings[0].text, "001,00031  # Memory Switch 1: 0x1f");
    EXPECT_EQ(contents.settings[1].number, 281);
    EXPECT_EQ(contents.settings[1].wireValue, 12);
    EXPECT_EQ(contents.settings[2].lineNumber, 5);
    EXPECT_EQ(contents.settings[2].wireValue, -5);
    std::vector<int> refused;
    for (const auto& error : contents.errors) {
        refused.push_back(error.lineNumber);
    }
    EXPECT_EQ(refused, (std::vector<int>{6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(contents.errors.front().text, "016");
    EXPECT_EQ(contents.settings[3].lineNumber, 12);
}

// With only one line and no "\n" after it, the parser must still take that line.
TEST(SettingsFile, TheLastLineNeedsNoLineEnd) {
    const auto contents = ParseSettingsFile("015,00058");
    ASSERT_EQ(contents.settings.size(), 1u);
    EXPECT_EQ(contents.settings[0].wireValue, 58);
}

// One row of the table below: a setting number, the value as sent, a language index, and the text
// it should show.
struct ShownCase {
    int number;
    std::int32_t value;
    int language;
    const char* shown;
};

// Setting 1 shows in hex and setting 16 shows a label that differs from its raw value. Values with
// no label, such as 16 at 9 or 36 at 2, show as plain decimals, even where IsShowable says no.
TEST(OfferedSettings, ValuesShowAsThePageShowsThem) {
    const ShownCase cases[] = {
        {1, 0x1f, 1, "0x1f"}, {16, 2, 1, "3"},  {16, 0, 0, "分割なし"},
        {9, 1, 1, "Even"},    {36, 1, 1, "ON"}, {36, 0, 0, "OFF"},
        {281, 12, 1, "12"},   {16, 9, 1, "9"},  {36, 2, 1, "2"},
    };
    for (const ShownCase& c : cases) {
        const zelmor::OfferedSetting* setting = zelmor::FindOfferedSetting(c.number);
        ASSERT_NE(setting, nullptr) << c.number;
        EXPECT_EQ(zelmor::ShownValue(*setting, c.value, c.language), c.shown) << c.number;
    }
    // Numbers that are not in the table, whether small or large, give nullptr rather than a
    // default setting.
    EXPECT_EQ(zelmor::FindOfferedSetting(22), nullptr);
    EXPECT_EQ(zelmor::FindOfferedSetting(999), nullptr);
    EXPECT_FALSE(zelmor::IsShowable(*zelmor::FindOfferedSetting(16), 4));
    EXPECT_TRUE(zelmor::IsShowable(*zelmor::FindOfferedSetting(16), 3));
    EXPECT_FALSE(zelmor::IsShowable(*zelmor::FindOfferedSetting(1), 256));
    EXPECT_EQ(zelmor::OfferedName(*zelmor::FindOfferedSetting(281), 0), "上端距離");
}

// Each number that the write sends must have a table entry; a missing one fails with its number in
// the message.
TEST(OfferedSettings, EveryNumberOfTheSendOrderIsOffered) {
    for (const int number :
         {280, 281, 282, 283, 284, 285, 286, 287, 270, 271, 272, 273, 274, 275, 276, 277, 1,  2, 3,
          4,   6,   7,   8,   9,   10,  15,  16,  17,  18,  19,  20,  21,  33,  36,  37,  38, 39}) {
        EXPECT_NE(zelmor::FindOfferedSetting(number), nullptr) << number;
    }
}

} // namespace

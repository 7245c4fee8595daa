/*
 * Checks SettingsStore against a table of setting numbers restated in the test. It covers which
 * numbers count as settings, the start values within their limits, and the format and order of the
 * answer lines. It also covers parsing of "number,value" lines, a save and load round trip, and
 * loading past bad lines and failing files.
 */
#include "sim/SettingsStore.h"

#include "tests/support/Pattern.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <set>

namespace zelmor::sim {
namespace {

// The setting numbers of the maintenance tool, restated here on purpose: a change to the
// printer's table must show up as a failing test, not follow silently.
std::set<int> DefinedNumbers() {
    // Inclusive first/last pairs; expanded they give 214 numbers, which the next test asserts so
    // that a typo here shows up at once.
    const std::vector<std::pair<int, int>> runs{
        {1, 4},     {6, 10},    {15, 33},   {36, 39},   {46, 49},   {52, 55},   {57, 60},
        {62, 65},   {67, 70},   {72, 75},   {77, 80},   {82, 85},   {91, 95},   {101, 104},
        {106, 108}, {110, 110}, {112, 112}, {120, 128}, {135, 145}, {150, 161}, {165, 188},
        {190, 213}, {215, 238}, {240, 249}, {255, 260}, {270, 277}, {280, 287}};
    std::set<int> numbers;
    for (const auto& [first, last] : runs) {
        for (int number = first; number <= last; ++number) {
            numbers.insert(number);
        }
    }
    return numbers;
}

TEST(SimSettingsStore, KnowsExactlyTheSettingNumbers) {
    const std::set<int> defined = DefinedNumbers();
    ASSERT_EQ(defined.size(), 214u);
    // The range covers negatives, zero, every gap between runs, 999 (the end line's number) and
    // four-digit numbers.
    for (int number = -5; number <= 1100; ++number) {
        EXPECT_EQ(SettingsStore::IsSetting(number), defined.count(number) == 1) << number;
        // Get on a fresh store must have a value exactly for the defined numbers, so no setting
        // lacks a start value.
        EXPECT_EQ(SettingsStore().Get(number).has_value(), defined.count(number) == 1) << number;
    }
}

TEST(SimSettingsStore, NumbersThatAreNoSettingAreRefused) {
    // Mostly the numbers just outside each run, plus 0 and 999, which appear in the request and
    // end lines but are no settings.
    for (const int number : {0,   5,   11,  14,  34,  35,  40,  45,  50,  56,  86,  90,
                             96,  100, 105, 109, 111, 113, 119, 129, 134, 146, 149, 162,
                             164, 189, 214, 239, 250, 254, 261, 269, 278, 279, 288, 999}) {
        SettingsStore store;
        EXPECT_FALSE(store.Set(number, 7)) << number;
        EXPECT_FALSE(store.Get(number).has_value()) << number;
        // A refused Set must leave the whole answer equal to that of an untouched store.
        EXPECT_EQ(store.AnswerLines(), SettingsStore().AnswerLines()) << number;
    }
}

// Start values must lie within the built-in limits, which count list positions: the lists whose
// first entry travels as 1 are decoded before the comparison.
TEST(SimSettingsStore, StartValuesLieWithinTheBuiltInLimits) {
    struct Limits {
        std::vector<int> numbers;
        int lower;
        int upper;
    };
    const std::vector<Limits> builtIn{
        {{1, 2, 3, 4}, 0, 255},
        {{6}, 0, 6},
        {{7}, 0, 1},
        {{8}, 0, 1},
        {{9}, 0, 2},
        {{10}, 0, 1},
        {{16, 17, 18, 19, 20, 21, 33}, 0, 0},
        {{31, 32}, 0, 0},
        {{36, 37}, 0, 1},
        {{38}, 0, 16},
        {{39}, 0, 25},
        {{101, 102, 103}, 0, 1},
        {{120, 121, 122, 123, 124, 125, 126, 127, 128}, 0, 0},
    };
    // For these numbers the stored wire value is the list position plus one. For example, setting
    // 16 with limits 0..0 must hold wire value 1, while 17 in the same group must hold 0.
    const std::set<int> positionPlusOne{16, 18, 20, 21, 32, 33};
    const SettingsStore store;
    for (const Limits& limits : builtIn) {
        for (const int number : limits.numbers) {
            // Every number in builtIn is in the defined table, so Get is expected to have a value
            // here.
            const int wire = *store.Get(number);
            const int position = positionPlusOne.count(number) ? wire - 1 : wire;
            EXPECT_GE(position, limits.lower) << number;
            EXPECT_LE(position, limits.upper) << number;
        }
    }
    // Settings 165 to 188 are only checked against an upper bound of 1.
    for (int number = 165; number <= 188; ++number) {
        EXPECT_LE(*store.Get(number), 1) << number;
    }
}

TEST(SimSettingsStore, AnswersEverySettingInNumberOrderThenTheEndLine) {
    SettingsStore store;
    // 287 is the highest setting and 65535 the largest value that parses, so the line built from
    // it must use all five value digits.
    ASSERT_TRUE(store.Set(287, 65535));
    const std::vector<std::string> lines = store.AnswerLines();
    // 214 setting lines plus the end line.
    ASSERT_EQ(lines.size(), 215u);
    const std::string format(R"(\d{3},\d{5}\r\n)");
    int previous = 0;
    // Stops one short of the end, since the end line is checked on its own below.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        ASSERT_TRUE(zelmor::test::MatchesWhole(lines[i], format)) << lines[i];
        // The number occupies characters 0 to 2 and the value characters 4 to 8, after the comma
        // at index 3.
        const int number = std::stoi(lines[i].substr(0, 3));
        EXPECT_GT(number, previous);
        EXPECT_EQ(std::stoi(lines[i].substr(4, 5)), *store.Get(number));
        previous = number;
    }
    // Index 213 is the last setting line, because 287 is the highest number and the lines rise
    // strictly.
    EXPECT_EQ(lines[213], "287,65535\r\n");
    EXPECT_EQ(lines.back(), "999,00000\r\n");
}

TEST(SimSettingsStore, ParsesSettingLines) {
    struct Case {
        const char* text;
        bool valid;
        int number;
        int value;
    };
    // Short forms such as "0,0" parse. Numbers above 999, values above 65535, signs, spaces,
    // missing parts and a third field are refused. Any run of leading zeros is allowed.
    const Case cases[] = {
        {"016,00003", true, 16, 3},
        {"0,0", true, 0, 0},
        {"999,00000", true, 999, 0},
        {"001,65535", true, 1, 65535},
        {"7,0000000000000042", true, 7, 42}, // leading zeros never overflow
        {"001,65536", false, 0, 0},
        {"1000,1", false, 0, 0},
        {"12a,5", false, 0, 0},
        {"1,2,3", false, 0, 0},
        {",5", false, 0, 0},
        {"5,", false, 0, 0},
        {"5", false, 0, 0},
        {"", false, 0, 0},
        {"-1,5", false, 0, 0},
        {" 1,5", false, 0, 0},
        {"1,5 ", false, 0, 0},
        {"1,99999999999999999999", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseSettingLine(c.text);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(parsed->number, c.number) << c.text;
            EXPECT_EQ(parsed->value, c.value) << c.text;
        }
    }
}

TEST(SimSettingsStore, SavedValuesComeBackOnLoad) {
    zelmor::test::TempDir dir;
    const std::string path = dir.file("state");
    SettingsStore store;
    ASSERT_TRUE(store.Set(16, 3));
    ASSERT_TRUE(store.Set(281, 65535));
    // A save must survive as a file that a new store loads back into the same answer lines.
    ASSERT_EQ(store.Save(path), StateSaveResult::Saved);

    SettingsStore loaded;
    EXPECT_EQ(loaded.Load(path), StateLoadResult::Loaded);
    EXPECT_EQ(loaded.AnswerLines(), store.AnswerLines());
    // Only the first entry of the folder is compared with "state".
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "state")
        << "no temporary file may stay behind";
}

TEST(SimSettingsStore, LoadTakesTheGoodLinesAndSkipsTheRest) {
    zelmor::test::TempDir dir;
    const std::string path = dir.file("state");
    // Only "016,00004" and "281,12" are good. Setting 5 is no setting, "nonsense" and the empty
    // line don't parse, and 99999 exceeds 65535; mixed CRLF and LF endings are both accepted.
    zelmor::test::WriteFile(path, "016,00004\r\n005,00009\nnonsense\n\n281,12\n001,99999\n");
    SettingsStore store;
    EXPECT_EQ(store.Load(path), StateLoadResult::LoadedWithBadLines);
    EXPECT_EQ(store.Get(16), 4);
    EXPECT_EQ(store.Get(281), 12);
    // The refused "001,99999" line leaves setting 1 at its start value.
    EXPECT_EQ(store.Get(1), SettingsStore().Get(1));
}

TEST(SimSettingsStore, MissingOrUnreadableFilesKeepTheStartValues) {
    zelmor::test::TempDir dir;
    SettingsStore store;
    EXPECT_EQ(store.Load(dir.file("absent")), StateLoadResult::Missing);
    // A folder exists but cannot be read as a file, which gives Unreadable rather than Missing.
    EXPECT_EQ(store.Load(dir.path().string()), StateLoadResult::Unreadable);
    EXPECT_EQ(store.AnswerLines(), SettingsStore().AnswerLines());
}

TEST(SimSettingsStore, SaveIntoAMissingFolderFailsAndWritesNothing) {
    zelmor::test::TempDir dir;
    const SettingsStore store;
    // The parent folder does not exist, so the save fails, and no temporary file may be left in
    // the test folder.
    EXPECT_EQ(store.Save(dir.file("no-such-folder/state")), StateSaveResult::WriteFailed);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
} // namespace zelmor::sim

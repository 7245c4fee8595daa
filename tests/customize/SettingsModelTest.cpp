/*
 * Tests the catalogue of setting numbers, the mapping between list rows and wire codes, and
 * CSettingsModel. SetSetting stores a received value as both value and exchangedValue, while edits
 * go straight through Find. GetSetting then reports whether the value must go out and fills the
 * wire value. MarkSent, SetLimits, Choose, BeginReceive and ForgetPrinter change what the model
 * treats as known from the printer and therefore what GetSetting reports. Snapshot and SameRecords
 * compare every record field by field, to prove that calls with numbers that are not settings
 * leave all records alone.
 */
#include "customize/SettingsModel.h"

#include "customize/OfferedSettings.h"
#include "customize/SettingEncoding.h"
#include "customize/SettingLimits.h"
#include "customize/SettingNumbers.h"
#include "platform/profile/ProfileFile.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <span>
#include <vector>

namespace zelmor {
namespace {

// The numbers that are not settings, restated as the printer documents them (everything above
// 287 is not a setting either).
const std::set<int>& NotSettings() {
    // Built once on first use; run inserts the inclusive range first..last.
    static const std::set<int> numbers = [] {
        std::set<int> out;
        auto run = [&](int first, int last) {
            for (int n = first; n <= last; ++n) {
                out.insert(n);
            }
        };
        run(0, 0);
        run(5, 5);
        run(11, 14);
        run(34, 35);
        run(40, 45);
        run(50, 51);
        run(56, 56);
        run(61, 61);
        run(66, 66);
        run(71, 71);
        run(76, 76);
        run(81, 81);
        run(86, 90);
        run(96, 100);
        run(105, 105);
        run(109, 109);
        run(111, 111);
        run(113, 119);
        run(129, 134);
        run(146, 149);
        run(162, 164);
        run(189, 189);
        run(214, 214);
        run(239, 239);
        run(250, 254);
        run(261, 269);
        run(278, 279);
        return out;
    }();
    return numbers;
}

TEST(SettingNumbers, TheNumbersOneToTwoEightySevenLessTheGapsAreSettings) {
    int count = 0;
    for (int n = -3; n <= 1100; ++n) {
        const bool expected = n >= 1 && n <= 287 && !NotSettings().contains(n);
        EXPECT_EQ(IsSettingNumber(n), expected) << n;
        count += expected ? 1 : 0;
    }
    EXPECT_EQ(count, 214);
    // The end-of-settings marker must never be accepted as a setting itself.
    EXPECT_FALSE(IsSettingNumber(kEndOfSettingsNumber));
}

// Counts how often each number appears across both limit tables. The size check rules out numbers
// that are not settings, and a count of exactly 1 rules out a setting listed twice or in both
// tables.
TEST(SettingNumbers, EverySettingHasExactlyOneKindOfLimits) {
    std::map<int, int> seen;
    for (const LimitsStem& stem : kLimitsStems) {
        ++seen[stem.setting];
    }
    for (const BuiltInLimits& builtIn : kBuiltInLimits) {
        ++seen[builtIn.setting];
    }
    ASSERT_EQ(seen.size(), kSettingNumbers.size());
    for (const int number : kSettingNumbers) {
        EXPECT_EQ(seen[number], 1) << number;
    }
}

struct WireCase {
    int number;
    int row;
    std::int32_t wire;
};

// Rows and the codes they travel as, both ways; every other row or code has no counterpart, so
// a row number is never taken for a code nor a code for a row.
class RowAndWireTest : public testing::TestWithParam<WireCase> {};

// Each listed pair must map both ways: row to code and code back to the same row.
TEST_P(RowAndWireTest, EachRowIsOneCodeAndBack) {
    const WireCase c = GetParam();
    EXPECT_EQ(RowToWire(c.number, ListRow{c.row}), WireCode{c.wire});
    EXPECT_EQ(WireToRow(c.number, WireCode{c.wire}), ListRow{c.row});
}

// Settings 16, 18, 20, 21 and 33 send row + 1, setting 280 uses the codes 0, 48, 49, 64 and 65,
// and the remaining cases send the row number unchanged.
INSTANTIATE_TEST_SUITE_P(
    Encodings, RowAndWireTest,
    testing::Values(WireCase{16, 0, 1}, WireCase{16, 3, 4}, WireCase{21, 0, 1}, WireCase{21, 3, 4},
                    WireCase{18, 0, 1}, WireCase{18, 8, 9}, WireCase{20, 0, 1}, WireCase{20, 2, 3},
                    WireCase{33, 0, 1}, WireCase{33, 4, 5}, WireCase{280, 0, 0},
                    WireCase{280, 1, 48}, WireCase{280, 2, 49}, WireCase{280, 3, 64},
                    WireCase{280, 4, 65}, WireCase{6, 4, 4}, WireCase{17, 2, 2},
                    WireCase{19, 14, 14}, WireCase{36, 1, 1}, WireCase{277, 0, 0}));

// Each value is tried both as a row and as a code. For 280, row 1 exists but code 1 does not, and
// code 48 exists but row 48 does not. Settings 1, 15, 32 and 281 give no result either way.
TEST(RowAndWire, WhatNoRowStandsForHasNoCounterpart) {
    struct Case {
        int number;
        std::int32_t value; // taken once as a row, once as a code
        bool isRow;
        bool isCode;
    };
    const Case cases[] = {
        {280, 1, true, false},  {280, 2, true, false},   {280, 5, false, false},
        {280, 48, false, true}, {280, -1, false, false}, {16, 0, true, false},
        {16, 4, false, true},   {16, 5, false, false},   {18, 9, false, true},
        {6, 5, false, false},   {36, 2, false, false},   {1, 0, false, false},
        {15, 0, false, false},  {32, 1, false, false},   {281, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " " << c.value);
        EXPECT_EQ(RowToWire(c.number, ListRow{c.value}).has_value(), c.isRow);
        EXPECT_EQ(WireToRow(c.number, WireCode{c.value}).has_value(), c.isCode);
    }
}

// Every list the page offers: one code per row, each code once.
TEST(RowAndWire, EveryOfferedListHasOneDistinctCodePerRow) {
    // Settings with no offered entry, or one with zero rows, must have no codes at all; the rest
    // must number 19, each with one code per row.
    int lists = 0;
    for (const int number : kSettingNumbers) {
        const OfferedSetting* offered = FindOfferedSetting(number);
        const std::span<const std::int32_t> codes = ListCodes(number);
        if (offered == nullptr || ListRowCount(*offered) == 0) {
            EXPECT_TRUE(codes.empty()) << number;
            continue;
        }
        ++lists;
        ASSERT_EQ(codes.size(), ListRowCount(*offered)) << number;
        for (std::size_t row = 0; row < codes.size(); ++row) {
            // Mapping a row's code back must give that same row, which also proves that no two
            // rows share a code.
            EXPECT_EQ(WireToRow(number, WireCode{codes[row]}), ListRow{static_cast<int>(row)})
                << number << " row " << row;
        }
    }
    EXPECT_EQ(lists, 19);
}

// A received wire value: what the record stores and what GetSetting then hands back.
struct ReceiveCase {
    int number;
    std::int32_t received;
    std::int32_t stored;
    std::int32_t sentBack;
};

class ReceiveTest : public testing::TestWithParam<ReceiveCase> {};

// The limits come first, so a received value above 10 (such as 65535 for setting 15) shows that
// SetSetting stores the value unclamped.
TEST_P(ReceiveTest, StoresBothValuesAndReportsUnchanged) {
    const ReceiveCase c = GetParam();
    CSettingsModel model;
    model.SetLimits(c.number, 0, 10); // a received value is never clamped
    model.SetSetting(c.number, c.received);
    const SettingValue* record = model.Find(c.number);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->value, c.stored);
    EXPECT_EQ(record->exchangedValue, c.stored);
    EXPECT_EQ(record->lowerLimit, 0);
    EXPECT_EQ(record->upperLimit, 10);
    // The sentinel -77 shows that GetSetting writes the wire value even when it reports nothing to
    // send.
    std::int32_t wire = -77;
    EXPECT_FALSE(model.GetSetting(c.number, wire));
    EXPECT_EQ(wire, c.sentBack);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReceiveTest,
    testing::Values(ReceiveCase{280, 48, 48, 48}, ReceiveCase{280, 53, 53, 53},
                    ReceiveCase{280, 1, 1, 1}, ReceiveCase{280, 0, 0, 0}, ReceiveCase{16, 4, 4, 4},
                    ReceiveCase{16, 0, 0, 0}, ReceiveCase{18, 12, 12, 12}, ReceiveCase{33, 5, 5, 5},
                    ReceiveCase{281, 500, 500, 500}, ReceiveCase{15, 65535, 65535, 65535},
                    ReceiveCase{1, 0xA5, 0xA5, 0xA5}, ReceiveCase{39, 13, 13, 13},
                    ReceiveCase{46, 99999, 99999, 99999}));

// Dereferences Find without checking, so every number in kSettingNumbers must have a record.
std::vector<SettingValue> Snapshot(const CSettingsModel& model) {
    std::vector<SettingValue> records;
    for (const int number : kSettingNumbers) {
        records.push_back(*model.Find(number));
    }
    return records;
}

// Compares the five record fields directly, so the test does not depend on an equality operator
// for SettingValue.
bool SameRecords(const std::vector<SettingValue>& a, const std::vector<SettingValue>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].value != b[i].value || a[i].exchangedValue != b[i].exchangedValue ||
            a[i].lowerLimit != b[i].lowerLimit || a[i].upperLimit != b[i].upperLimit ||
            a[i].sentSinceExchange != b[i].sentSinceExchange) {
            return false;
        }
    }
    return true;
}

// Every setting gets limits 1..9 and setting 281 a changed value, so that any stray write from the
// calls below would show in the snapshot.
TEST(SettingsModel, NumbersThatAreNotSettingsChangeNothingAndReportNothing) {
    CSettingsModel model;
    for (const int number : kSettingNumbers) {
        model.SetLimits(number, 1, 9);
    }
    model.Find(281)->value = 4; // one changed setting, so a stray write would show
    const std::vector<SettingValue> before = Snapshot(model);
    // The list covers gaps inside 1..287, numbers above 287, 999, and negative numbers.
    for (const int number : {0, 5, 11, 34, 189, 214, 279, 288, 999, 1000, -1, -281}) {
        model.SetSetting(number, 7);
        model.SetLimits(number, 3, 4);
        model.MarkSent(number);
        EXPECT_EQ(model.Find(number), nullptr) << number;
        // Unlike for a real setting, the wire value must stay at its sentinel here.
        std::int32_t wire = 12345;
        EXPECT_FALSE(model.GetSetting(number, wire)) << number;
        EXPECT_EQ(wire, 12345) << number;
    }
    EXPECT_TRUE(SameRecords(before, Snapshot(model)));
}

// With no limits loaded, every record is all zero and value equals exchangedValue, so GetSetting
// reports nothing.
TEST(SettingsModel, AFreshModelIsAllZeroAndHasNothingToSend) {
    CSettingsModel model;
    for (const int number : kSettingNumbers) {
        const SettingValue* record = model.Find(number);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->value, 0);
        EXPECT_EQ(record->exchangedValue, 0);
        EXPECT_EQ(record->lowerLimit, 0);
        EXPECT_EQ(record->upperLimit, 0);
        std::int32_t wire = -1;
        EXPECT_FALSE(model.GetSetting(number, wire)) << number;
    }
}

// The profile file is loaded through SetTarget's callback into model.SetLimits. The expectations
// tie its entries to the start values of settings 281, 271 and 255, and show that setting 6 ends
// with an upper limit of 6.
TEST(SettingsModel, AfterStartUpFromTheLimitsNothingIsChanged) {
    test::TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    test::WriteFile(path, "[MaintenanceDialog]\nPAGE___UP_SML=10\nPRZN_FEED_BIG=-5\n"
                          "BLCK_WIDE_SML=50\nBLCK_WIDE_BIG=40\n");
    CSettingsModel model;
    CSettingLimits limits;
    limits.SetTarget([&](int n, int lower, int upper) { model.SetLimits(n, lower, upper); });
    limits.LoadLimits(profile::ProfileFile(path));
    // SetLimits takes the clamped value as exchanged, so nothing loaded at start-up counts as
    // changed.
    for (const int number : kSettingNumbers) {
        std::int32_t wire = -1;
        EXPECT_FALSE(model.GetSetting(number, wire)) << number;
    }
    EXPECT_EQ(model.Find(281)->value, 10);
    EXPECT_EQ(model.Find(271)->value, -5);
    EXPECT_EQ(model.Find(255)->value, 50);
    EXPECT_EQ(model.Find(6)->upperLimit, 6);
    // A list starts at the code of its first row.
    EXPECT_EQ(model.Find(16)->value, 1);
    EXPECT_EQ(model.Find(280)->value, 0);
}

// SetSetting(16, 2) makes 2 the exchanged value. An edit to 3 is reported with wire 3, and an edit
// back to 2 is no longer reported, though the wire value is still filled with 2.
TEST(SettingsModel, AnEditIsChangedUntilItIsEditedBack) {
    CSettingsModel model;
    model.SetSetting(16, 2);
    std::int32_t wire = 0;
    model.Find(16)->value = 3;
    EXPECT_TRUE(model.GetSetting(16, wire));
    EXPECT_EQ(wire, 3);
    model.Find(16)->value = 2;
    EXPECT_FALSE(model.GetSetting(16, wire));
    EXPECT_EQ(wire, 2);
}

// Once MarkSent is called, even a value equal to the exchanged one keeps being reported. The flag
// clears only when SetSetting stores the printer's value again, or when SetLimits takes the value
// as exchanged.
TEST(SettingsModel, ASentEditStaysChangedEvenWhenEditedBackUntilThePrinterValueIsStored) {
    CSettingsModel model;
    model.SetSetting(281, 10);
    model.Find(281)->value = 12;
    model.MarkSent(281);
    model.Find(281)->value = 10; // the undo must reach the printer too
    std::int32_t wire = 0;
    EXPECT_TRUE(model.GetSetting(281, wire));
    EXPECT_EQ(wire, 10);
    model.SetSetting(281, 10);
    EXPECT_FALSE(model.GetSetting(281, wire));

    model.Find(282)->value = 3;
    model.MarkSent(282);
    model.SetLimits(282, 0, 100); // start-up takes the value as exchanged
    EXPECT_FALSE(model.GetSetting(282, wire));
}

// For these settings, exchangedValue acts as a request flag rather than a copy of the value.
// SetSetting(120, 5) stores the value but leaves the flag at 0, and GetSetting leaves the wire
// value untouched. Setting the flag to 1 on 128 makes GetSetting report it. The checks on 119 and
// 129 show that 120 and 128 sit at the edges of the range.
TEST(SettingsModel, CounterResetSettingsCarryARequestFlag) {
    CSettingsModel model;
    std::int32_t wire = 41;
    EXPECT_FALSE(model.GetSetting(120, wire));
    model.SetSetting(120, 5);
    EXPECT_EQ(model.Find(120)->value, 5);
    EXPECT_EQ(model.Find(120)->exchangedValue, 0);
    EXPECT_FALSE(model.GetSetting(120, wire));
    EXPECT_EQ(wire, 41);
    model.MarkSent(120);
    EXPECT_FALSE(model.GetSetting(120, wire));

    model.Find(128)->exchangedValue = 1;
    EXPECT_TRUE(model.GetSetting(128, wire));
    EXPECT_EQ(wire, 0);
    model.SetSetting(128, 7); // leaves the flag alone
    EXPECT_TRUE(model.GetSetting(128, wire));
    model.Find(128)->value = 0;
    model.SetLimits(128, 0, 0); // clears it
    EXPECT_FALSE(model.GetSetting(128, wire));
    EXPECT_FALSE(IsCounterResetSetting(119));
    EXPECT_FALSE(IsCounterResetSetting(129));
}

struct LimitsCase {
    std::int32_t start;
    std::int32_t lower;
    std::int32_t upper;
    std::int32_t result;
};

class SetLimitsTest : public testing::TestWithParam<LimitsCase> {};

// exchangedValue starts at start + 1, so the test can see SetLimits overwrite it with the clamped
// value.
TEST_P(SetLimitsTest, ClampsLowerFirstAndTakesTheValueAsExchanged) {
    const LimitsCase c = GetParam();
    SettingValue record;
    record.value = c.start;
    record.exchangedValue = c.start + 1;
    record.SetLimits(c.lower, c.upper);
    EXPECT_EQ(record.lowerLimit, c.lower);
    EXPECT_EQ(record.upperLimit, c.upper);
    EXPECT_EQ(record.value, c.result);
    EXPECT_EQ(record.exchangedValue, c.result);
}

// With lower above upper (50, 40), the lower clamp wins: 30 and 45 both become 50, and the upper
// limit is not applied afterwards. Only 60, which is not below 50, is clamped down to 40. 70000 is
// clamped to 65535.
INSTANTIATE_TEST_SUITE_P(Limits, SetLimitsTest,
                         testing::Values(LimitsCase{7, 10, 20, 10}, LimitsCase{25, 10, 20, 20},
                                         LimitsCase{15, 10, 20, 15}, LimitsCase{10, 10, 20, 10},
                                         LimitsCase{20, 10, 20, 20}, LimitsCase{0, -20, 65535, 0},
                                         LimitsCase{-30, -20, 65535, -20},
                                         LimitsCase{0, -20, -5, -5}, LimitsCase{30, 50, 40, 50},
                                         LimitsCase{45, 50, 40, 50}, LimitsCase{60, 50, 40, 40},
                                         LimitsCase{0, 0, 0, 0},
                                         LimitsCase{70000, 0, 65535, 65535}));

} // namespace
} // namespace zelmor

namespace zelmor {
namespace {

// What reaches the printer before it has reported a setting: only a value the user gave whole.
// Each case starts from a model whose limits are loaded (start values known to the tool only).
struct KnowledgeCase {
    // Used as the test-name suffix by the name generator at the end of the instantiation.
    const char* name;
    std::function<void(CSettingsModel&)> steps;
    bool sent;         // GetSetting reports it for Send
    std::int32_t wire; // what it would send
    // Expected results of PartlyEdited and Unsent on setting 3 after the steps.
    bool partlyEdited;
    bool unsent;
};

class KnowledgeTest : public testing::TestWithParam<KnowledgeCase> {};

TEST_P(KnowledgeTest, OnlyWholeOrReceivedValuesGoOut) {
    const KnowledgeCase& c = GetParam();
    CSettingsModel model;
    // Limits 0..255 make the start value 0 count as exchanged before any step runs.
    model.SetLimits(3, 0, 255);
    c.steps(model);
    std::int32_t wire = -1;
    // The wire value is checked only when the value is expected to go out.
    EXPECT_EQ(model.GetSetting(3, wire), c.sent);
    if (c.sent) {
        EXPECT_EQ(wire, c.wire);
    }
    EXPECT_EQ(model.Find(3)->PartlyEdited(), c.partlyEdited);
    EXPECT_EQ(model.Find(3)->Unsent(), c.unsent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnowledgeTest,
    testing::Values(
        KnowledgeCase{"StartValue", [](CSettingsModel&) {}, false, 0, false, false},
        // One bit of a byte the printer never reported: the others would be guesses.
        KnowledgeCase{"BitOfUnknownByte", [](CSettingsModel& m) { m.Find(3)->value = 0x02; }, false,
                      0, true, true},
        // The whole value, even the start value, goes out: the printer's is not known.
        KnowledgeCase{"ChosenStartValue", [](CSettingsModel& m) { m.Choose(3, 0); }, true, 0, false,
                      true},
        KnowledgeCase{"ChosenValue", [](CSettingsModel& m) { m.Choose(3, 0x21); }, true, 0x21,
                      false, true},
        KnowledgeCase{"BitOfReceivedByte",
                      [](CSettingsModel& m) {
                          // The printer's byte 0x10 is known, so setting one more bit gives the
                          // whole value 0x12, which can be sent.
                          m.SetSetting(3, 0x10);
                          m.Find(3)->value = 0x12;
                      },
                      true, 0x12, false, true},
        KnowledgeCase{"ReceivedUnchanged", [](CSettingsModel& m) { m.SetSetting(3, 0x10); }, false,
                      0, false, false},
        // A new connection: the byte of the old printer and its edited bit are guesses now.
        KnowledgeCase{"BitOfByteFromTheLastConnection",
                      [](CSettingsModel& m) {
                          m.SetSetting(3, 0x10);
                          m.Find(3)->value = 0x12;
                          // After ForgetPrinter, the byte from the old connection no longer counts
                          // as known, so the bit edit is held back again.
                          m.ForgetPrinter();
                      },
                      false, 0, true, true},
        KnowledgeCase{"ChosenBeforeANewConnection",
                      [](CSettingsModel& m) {
                          m.SetSetting(3, 0x10);
                          m.Choose(3, 0x44);
                          // A value chosen whole survives ForgetPrinter and still goes out.
                          m.ForgetPrinter();
                      },
                      true, 0x44, false, true},
        // A reception that stops before the setting arrives: not known any more.
        KnowledgeCase{"ReceivedThenAReceptionWithoutIt",
                      [](CSettingsModel& m) {
                          m.SetSetting(3, 0x10);
                          // A reception without keeping choices drops what the last one delivered;
                          // setting 3 is not received, so it is neither sent nor counted as
                          // edited.
                          m.BeginReceive(false);
                      },
                      false, 0, false, false},
        KnowledgeCase{"ChosenThenReceived",
                      [](CSettingsModel& m) {
                          // Without keeping choices, the received 0x10 replaces the chosen 0x44
                          // and nothing remains to send.
                          m.Choose(3, 0x44);
                          m.BeginReceive(false);
                          m.SetSetting(3, 0x10);
                      },
                      false, 0, false, false},
        // A reception that keeps the user's choices: the printer's value is the exchanged one.
        KnowledgeCase{"ChosenThenReceivedKeepingChoices",
                      [](CSettingsModel& m) {
                          // With choices kept, 0x44 stays as the value while 0x10 becomes the
                          // exchanged value, so 0x44 goes out.
                          m.Choose(3, 0x44);
                          m.BeginReceive(true);
                          m.SetSetting(3, 0x10);
                      },
                      true, 0x44, false, true},
        KnowledgeCase{"ChosenAsThePrinterHoldsItKeepingChoices",
                      [](CSettingsModel& m) {
                          // The kept choice equals what the printer reports, so there is no
                          // difference to send.
                          m.Choose(3, 0x10);
                          m.BeginReceive(true);
                          m.SetSetting(3, 0x10);
                      },
                      false, 0, false, false},
        KnowledgeCase{"BitEditReplacedByAReceptionKeepingChoices",
                      [](CSettingsModel& m) {
                          // A bit edit is not a whole choice, so even a reception that keeps
                          // choices replaces it with the received 0x10.
                          m.Find(3)->value = 0x02;
                          m.BeginReceive(true);
                          m.SetSetting(3, 0x10);
                      },
                      false, 0, false, false}),
    [](const testing::TestParamInfo<KnowledgeCase>& info) { return info.param.name; });

// ReceivedCount counts distinct settings stored since the latest BeginReceive. Repeats and
// non-settings such as 999 are not counted, and ForgetPrinter resets the count to 0 without
// clearing any values.
TEST(SettingsModel, ReceivedCountFollowsTheLatestReceptionAndTheConnection) {
    CSettingsModel model;
    EXPECT_EQ(model.ReceivedCount(), 0);
    model.BeginReceive(false);
    model.SetSetting(1, 1);
    model.SetSetting(281, 5);
    model.SetSetting(281, 6); // the same setting twice counts once
    model.SetSetting(999, 0); // no setting
    EXPECT_EQ(model.ReceivedCount(), 2);
    model.BeginReceive(false);
    model.SetSetting(2, 1);
    EXPECT_EQ(model.ReceivedCount(), 1);
    model.ForgetPrinter();
    EXPECT_EQ(model.ReceivedCount(), 0);
    EXPECT_EQ(model.Find(2)->value, 1) << "the values stay, only their source is forgotten";
}

} // namespace
} // namespace zelmor

// The settings file that the window and the command-line tool share: how its lines are read,
// which changes it may make, what it lists, and which paths are read at all.

#include "customize/SettingsFile.h"

#include "customize/OfferedSettings.h"
#include "customize/SettingEncoding.h"
#include "customize/SettingsExchange.h"
#include "platform/profile/ProfileFile.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zelmor {
namespace {

using test::TempDir;
using test::WriteFile;

struct Read {
    int line;
    int number;
    std::int32_t wire;
};
struct Bad {
    int line;
    SettingsFileFault fault;
    int otherLine = 0;
};
struct ParseCase {
    const char* name;
    std::string text;
    std::vector<Read> settings;
    std::vector<Bad> errors;
};

TEST(SettingsFile, LinesAreReadWhateverEndsThem) {
    using F = SettingsFileFault;
    const ParseCase cases[] = {
        {"comments, blanks and refusals",
         "001,00031  # Memory Switch 1: 0x1f\r\n\n   # a comment of its own\n 281 , 12 \n"
         "282,-5\n016\n016,3,4\n016,0x3\n-16,3\n,3\n99999999999,1\n015,00058",
         {{1, 1, 31}, {4, 281, 12}, {5, 282, -5}, {12, 15, 58}},
         {{6, F::NotNumberValue, 0},
          {7, F::NotNumberValue, 0},
          {8, F::NotNumberValue, 0},
          {9, F::NotNumberValue, 0},
          {10, F::NotNumberValue, 0},
          {11, F::NotNumberValue, 0}}},
        {"LF", "281,00012\n016,00003\n", {{1, 281, 12}, {2, 16, 3}}, {}},
        {"tabs are blanks", "\t281\t,\t00012\t# x\n\t\n016,3\t\n", {{1, 281, 12}, {3, 16, 3}}, {}},
        {"CR alone",
         "281,00012\r016,00003\r999",
         {{1, 281, 12}, {2, 16, 3}},
         {{3, F::NotNumberValue, 0}}},
        {"CR LF", "281,00012\r\n016,00003\r\n", {{1, 281, 12}, {2, 16, 3}}, {}},
        {"mixed, an empty line between",
         "281,1\r\n\r016,3\n\n\r\n015,58",
         {{1, 281, 1}, {3, 16, 3}, {6, 15, 58}},
         {}},
        {"LF CR is two line ends", "281,1\n\r016,3", {{1, 281, 1}, {3, 16, 3}}, {}},
        {"byte-order mark skipped",
         "\xEF\xBB\xBF"
         "281,00012\n016,3",
         {{1, 281, 12}, {2, 16, 3}},
         {}},
        {"byte-order mark only at the start",
         "281,1\n\xEF\xBB\xBF"
         "016,3",
         {{1, 281, 1}},
         {{2, F::NotNumberValue, 0}}},
        {"empty", "", {}, {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsFileContents contents = ParseSettingsFile(c.text);
        ASSERT_EQ(contents.settings.size(), c.settings.size());
        for (std::size_t i = 0; i < c.settings.size(); ++i) {
            EXPECT_EQ(contents.settings[i].lineNumber, c.settings[i].line) << i;
            EXPECT_EQ(contents.settings[i].number, c.settings[i].number) << i;
            EXPECT_EQ(contents.settings[i].wireValue, c.settings[i].wire) << i;
        }
        ASSERT_EQ(contents.errors.size(), c.errors.size());
        for (std::size_t i = 0; i < c.errors.size(); ++i) {
            EXPECT_EQ(contents.errors[i].lineNumber, c.errors[i].line) << i;
            EXPECT_EQ(contents.errors[i].fault, c.errors[i].fault) << i;
            EXPECT_EQ(contents.errors[i].otherLine, c.errors[i].otherLine) << i;
        }
    }
    // A line's text is kept as written, without its line end or a byte-order mark.
    const SettingsFileContents kept = ParseSettingsFile("\xEF\xBB\xBF"
                                                        "001,00031  # x\r\n016\r");
    EXPECT_EQ(kept.settings.at(0).text, "001,00031  # x");
    EXPECT_EQ(kept.errors.at(0).text, "016");
}

// A model as after a Receive from a printer that holds `wire` for every setting, and limits as
// the settings file gives them: upper end distance (281) 5..300, the rest as absent keys leave
// them (0..65535) or as the program fixes them.
struct Held {
    TempDir dir;
    CSettingsModel model;
    CSettingLimits limits;
    explicit Held(bool received) {
        const std::string ini = dir.file("ZelmorMaintenance.ini");
        WriteFile(ini, "[MaintenanceDialog]\nPAGE___UP_SML=5\nPAGE___UP_BIG=300\n");
        limits.SetTarget([this](int n, int lower, int upper) { model.SetLimits(n, lower, upper); });
        limits.LoadLimits(profile::ProfileFile(ini));
        if (received) {
            for (const int number : kSettingNumbers) {
                model.SetSetting(number, number == 281 ? 10 : 0);
            }
            model.SetSetting(22, 9);
        }
    }
};

struct CheckCase {
    const char* line;
    bool received;
    std::optional<SettingsFileFault> fault; // nothing: accepted
    bool change = true;                     // accepted as a change (else: equal to the held value)
};

TEST(SettingsFile, ChangesWithinTheLimitsAndListsAreTakenAndTheBoundsBelongToThem) {
    using F = SettingsFileFault;
    const CheckCase cases[] = {
        {"281,5", true, {}, true},                   // lower limit
        {"281,4", true, F::OutsideLimits, true},     // one below
        {"281,300", true, {}, true},                 // upper limit
        {"281,301", true, F::OutsideLimits, true},   // one above
        {"282,0", true, {}, false},                  // equal: no change
        {"282,65535", true, {}, true},               // the default upper limit, five digits
        {"282,65536", true, F::OutsideLimits, true}, // beyond
        {"282,-1", true, F::OutsideLimits, true},    // below the default lower limit
        {"016,4", true, {}, true},                   // last row of its list (its code)
        {"016,5", true, F::NotInList, true},
        {"016,0", true, {}, false},              // the printer's own value, though no row's code
        {"016,0", false, F::NotInList, true},    // no printer reported it: a row number
        {"280,00002", true, F::NotInList, true}, // the third row's number is no code
        {"280,49", true, {}, true},              // the third row's code
        {"036,1", true, {}, true},               // ON
        {"036,2", true, F::NotInList, true},
        {"001,255", true, {}, true}, // every switch on
        {"001,256", true, F::NotInList, true},
        {"005,1", true, F::NotASetting, true},
        {"999,0", true, F::NotASetting, true},
        {"022,9", true, {}, false},           // not offered, unchanged
        {"022,8", true, F::NotOffered, true}, // not offered, changed
        {"022,8", false, {}, false},          // not offered and never received: passed over
        {"281,301", false, F::OutsideLimits,
         true}, // offered settings are checked without a printer
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.received ? " received" : " not received"));
        Held held(c.received);
        const SettingsFileContents contents = ParseSettingsFile(c.line);
        ASSERT_EQ(contents.settings.size(), 1u);
        const SettingsFileCheck check =
            CheckSettingsFile(contents.settings, held.model, held.limits);
        if (c.fault) {
            ASSERT_EQ(check.refusals.size(), 1u);
            EXPECT_EQ(check.refusals[0].fault, *c.fault);
            EXPECT_EQ(check.refusals[0].text, c.line);
            EXPECT_TRUE(check.changes.empty());
        } else {
            EXPECT_TRUE(check.refusals.empty())
                << RefusalReason(check.refusals.at(0), Language::English);
            EXPECT_EQ(check.changes.size(), c.change ? 1u : 0u);
        }
    }
    Held held(true);
    const auto refusal =
        CheckSettingsFile(ParseSettingsFile("281,301").settings, held.model, held.limits).refusals;
    EXPECT_EQ(RefusalReason(refusal.at(0), Language::English),
              "outside the setting's limits (5..300)");
    EXPECT_EQ(RefusalReason(refusal.at(0), Language::Japanese), "設定範囲外です（5..300）");
    const auto notInList =
        CheckSettingsFile(ParseSettingsFile("280,00002").settings, held.model, held.limits)
            .refusals;
    EXPECT_EQ(RefusalReason(notInList.at(0), Language::English),
              "Paper Type takes 0, 48, 49, 64, 65");
    EXPECT_EQ(RefusalReason(notInList.at(0), Language::Japanese),
              "用紙種別の値は 0, 48, 49, 64, 65 のいずれかです");
    EXPECT_EQ(RefusalReason({1, "", SettingsFileFault::Conflict, 3, {}, 0}, Language::English),
              "the same setting as line 3 with another value");
    EXPECT_EQ(MoreRefusalsText(5, Language::English), "... and 5 more bad lines");
    EXPECT_EQ(MoreRefusalsText(5, Language::Japanese), "ほか5行");
}

// A list value no row stands for is taken from a file only as the printer's own: after a row was
// picked on the page, a listing of that printer puts the printer's value back, which then sends
// nothing; any other value that is no code is refused.
TEST(SettingsFile, OnlyThePrintersOwnUnknownValueIsTakenAndItSendsNothing) {
    Held held(true); // 16 received as 0, which no row of its list stands for
    held.model.Find(16)->value = 2;
    const SettingsFileCheck back =
        CheckSettingsFile(ParseSettingsFile("016,00000\n").settings, held.model, held.limits);
    ASSERT_TRUE(back.refusals.empty()) << RefusalReason(back.refusals[0], Language::English);
    ASSERT_EQ(back.changes.size(), 1u);
    ApplySettingChanges(held.model, back.changes);
    std::int32_t wire = -1;
    EXPECT_FALSE(held.model.GetSetting(16, wire)) << "the printer holds it already";
    EXPECT_EQ(wire, 0);

    held.model.Find(16)->value = 2;
    const SettingsFileCheck other =
        CheckSettingsFile(ParseSettingsFile("016,00005\n").settings, held.model, held.limits);
    ASSERT_EQ(other.refusals.size(), 1u);
    EXPECT_EQ(RefusalReason(other.refusals[0], Language::English), "Head Divide takes 1, 2, 3, 4");
}

struct RepeatCase {
    const char* text;
    std::vector<Bad> refusals;
    std::size_t changes;
};

// A setting given twice: with its value it is one change; with another value the later line is
// refused naming the earlier, unless it has a fault of its own, which is named instead.
TEST(SettingsFile, ASettingGivenTwoValuesIsRefusedNamingBothLines) {
    using F = SettingsFileFault;
    const RepeatCase cases[] = {
        {"281,12\n016,3\n281,00012 # again\n", {}, 2},
        {"281,12\n016,3\n\n281,13\n016,3\n16,4", {{4, F::Conflict, 1}, {6, F::Conflict, 2}}, 0},
        {"281,10\n281,12\n", {{2, F::Conflict, 1}}, 0}, // the first is the held value
        {"281,12\n281,70000\n", {{2, F::OutsideLimits, 0}}, 0},
        {"281,70000\n281,12\n", {{1, F::OutsideLimits, 0}, {2, F::Conflict, 1}}, 0},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.text);
        Held held(true);
        const SettingsFileContents contents = ParseSettingsFile(c.text);
        ASSERT_TRUE(contents.errors.empty());
        const SettingsFileCheck check =
            CheckSettingsFile(contents.settings, held.model, held.limits);
        ASSERT_EQ(check.refusals.size(), c.refusals.size());
        for (std::size_t i = 0; i < c.refusals.size(); ++i) {
            EXPECT_EQ(check.refusals[i].lineNumber, c.refusals[i].line) << i;
            EXPECT_EQ(check.refusals[i].fault, c.refusals[i].fault) << i;
            EXPECT_EQ(check.refusals[i].otherLine, c.refusals[i].otherLine) << i;
        }
        if (c.refusals.empty()) {
            EXPECT_EQ(check.changes.size(), c.changes);
        }
    }
}

// Every value the page can hold for every offered setting is written and read back as the
// change it is, against a model that holds another value.
TEST(SettingsFile, EveryOfferedSettingRoundTrips) {
    for (const int number : kSendOrder) {
        const OfferedSetting& offered = OfferedSettingOf(number);
        std::vector<std::int32_t> values;
        switch (offered.kind) {
        case OfferedKind::SwitchByte:
            values = {0, 1, 0x5a, 0x80, 255};
            break;
        case OfferedKind::OnOff:
        case OfferedKind::OptionList:
            values.assign(ListCodes(number).begin(), ListCodes(number).end());
            break;
        case OfferedKind::Number:
            values = {0, 1, 1234, 65535};
            break;
        }
        ASSERT_GE(values.size(), 2u) << number;
        for (const std::int32_t value : values) {
            SCOPED_TRACE(std::to_string(number) + " = " + std::to_string(value));
            CSettingsModel page;
            CSettingLimits limits; // no settings file: 0..65535 and the fixed limits
            limits.LoadLimits(profile::ProfileFile("/nonexistent/ZelmorMaintenance.ini"));
            page.Find(number)->value = value;
            const std::string text = SettingsFileText(
                page, [number](int n) { return n == number; }, Language::English);
            CSettingsModel other;
            other.Find(number)->value = value == values.front() ? values.back() : values.front();
            const SettingsFileContents contents = ParseSettingsFile(text);
            ASSERT_TRUE(contents.errors.empty()) << text;
            const SettingsFileCheck check = CheckSettingsFile(contents.settings, other, limits);
            ASSERT_TRUE(check.refusals.empty())
                << text << RefusalReason(check.refusals[0], Language::English);
            ASSERT_EQ(check.changes.size(), 1u) << text;
            EXPECT_EQ(check.changes[0].value, value);
            ApplySettingChanges(other, check.changes);
            EXPECT_EQ(other.Find(number)->value, value);
        }
    }
}

TEST(SettingsFile, TheListingCarriesWireValuesAndThePagesNames) {
    CSettingsModel model;
    for (const int number : kSettingNumbers) {
        model.SetSetting(number, number);
    }
    model.Find(16)->value = 1;
    const std::string english = SettingsFileText(
        model, [](int) { return true; }, Language::English);
    EXPECT_TRUE(english.starts_with("001,00001  # Memory Switch 1: 0x01\n")) << english;
    EXPECT_NE(english.find("\n016,00001  # Head Divide: None\n"), std::string::npos);
    EXPECT_NE(english.find("\n022,00022\n"), std::string::npos);
    // A value no row stands for is listed as it is, never as a row.
    EXPECT_NE(english.find("\n280,00280  # Paper Type: unknown value 280\n"), std::string::npos);
    const std::string japanese = SettingsFileText(
        model, [](int n) { return n == 281; }, Language::Japanese);
    EXPECT_EQ(japanese, "281,00281  # 上端距離: 281\n");

    // Every setting's wire value comes back from the listing.
    const SettingsFileContents back = ParseSettingsFile(english);
    ASSERT_TRUE(back.errors.empty());
    ASSERT_EQ(back.settings.size(), kSettingCount);
    for (const SettingsFileLine& line : back.settings) {
        EXPECT_EQ(line.wireValue, model.Find(line.number)->value) << line.number;
    }
}

// The window's Save writes what the page knows: the printer's values and the user's whole ones;
// an offered setting that no printer reported (a bit edited or not) is a comment, so that
// reading the file back never takes the tool's guess for a value.
TEST(SettingsFile, TheWindowsListingWritesOnlyKnownValues) {
    Held held(false);
    held.model.SetSetting(1, 0x21);   // reported by the printer
    held.model.SetSetting(22, 9);     // reported, not offered
    held.model.Choose(282, 40);       // typed
    held.model.Find(3)->value = 0x02; // one bit of an unknown byte
    for (const int code : {0, 1}) {
        const std::string listing = SettingsListingText(held.model, LanguageFromCode(code));
        const SettingsFileContents back = ParseSettingsFile(listing);
        ASSERT_TRUE(back.errors.empty()) << listing;
        std::vector<int> numbers;
        for (const SettingsFileLine& line : back.settings) {
            numbers.push_back(line.number);
        }
        EXPECT_EQ(numbers, (std::vector<int>{1, 22, 282})) << listing;
        EXPECT_NE(
            listing.find(code == 0
                             ? "\n# 003  # メモリＳＷ３: 未受信（プリンタから受信していません）\n"
                             : "\n# 003  # Memory Switch 3: not received (the printer has "
                               "not reported it)\n"),
            std::string::npos)
            << listing;
        // Every offered setting has its line, a value or a comment; nothing else is listed.
        EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 38) << listing;
    }
}

// A file's value for a setting whose value the tool does not know is a change even when it
// equals the start value: it is the only whole value there is, and it goes out.
TEST(SettingsFile, AValueForASettingNotReceivedIsAlwaysAChange) {
    Held held(false);
    const SettingsFileContents contents = ParseSettingsFile("282,00000\n281,00005\n016,00001\n");
    const SettingsFileCheck check = CheckSettingsFile(contents.settings, held.model, held.limits);
    ASSERT_TRUE(check.refusals.empty());
    ASSERT_EQ(check.changes.size(), 3u);
    ApplySettingChanges(held.model, check.changes);
    for (const int number : {282, 281, 16}) {
        std::int32_t wire = -1;
        EXPECT_TRUE(held.model.GetSetting(number, wire)) << number;
        EXPECT_TRUE(held.model.Find(number)->chosen) << number;
    }
    const std::vector<SettingChange> differences =
        SettingsFileDifferences(contents.settings, Held(false).model);
    ASSERT_EQ(differences.size(), 3u);
    EXPECT_FALSE(differences[0].heldKnown);
    // Once received, the same value is no change.
    Held received(true);
    EXPECT_EQ(CheckSettingsFile(ParseSettingsFile("282,00000\n").settings, received.model,
                                received.limits)
                  .changes.size(),
              0u);
    EXPECT_TRUE(
        SettingsFileDifferences(ParseSettingsFile("282,00000\n").settings, received.model).empty());
}

TEST(SettingsFile, DifferencesAreTheFilesSettingsThatDifferFromThePage) {
    Held held(true);
    const SettingsFileContents contents =
        ParseSettingsFile("281,10\n016,00003\n022,00008\n046,5\n016,00003\n");
    const std::vector<SettingChange> differences =
        SettingsFileDifferences(contents.settings, held.model);
    ASSERT_EQ(differences.size(), 3u) << "a setting given twice is one difference";
    EXPECT_EQ(differences[0].number, 16);
    EXPECT_EQ(differences[0].value, 3);
    EXPECT_EQ(differences[1].number, 22);
    EXPECT_EQ(differences[1].heldValue, 9);
    EXPECT_EQ(differences[2].number, 46);
    EXPECT_EQ(ShownSettingValue(16, 3, Language::English), "3");
    EXPECT_EQ(ShownSettingValue(16, 0, Language::English), "unknown value 0");
    EXPECT_EQ(ShownSettingValue(22, 8, Language::English), "8");
    EXPECT_EQ(SettingName(16, Language::English), "Head Divide");
    EXPECT_EQ(SettingName(22, Language::English), "");
    // Without a printer only the offered settings have a value to compare with.
    Held page(false);
    EXPECT_EQ(SettingsFileDifferences(contents.settings, page.model).size(), 2u);
}

struct PathCase {
    const char* name;
    std::function<std::string(const TempDir&)> make;
    int error; // of the failure, 0 for none
    std::size_t size = 0;
};

TEST(SettingsFile, OnlyARegularFileOfBoundedSizeIsRead) {
    const PathCase cases[] = {
        {"a file",
         [](const TempDir& d) {
             WriteFile(d.file("f"), "281,12\n");
             return d.file("f");
         },
         0, 7},
        {"exactly the largest",
         [](const TempDir& d) {
             WriteFile(d.file("f"), std::string(kMaxSettingsFileBytes, '#'));
             return d.file("f");
         },
         0, kMaxSettingsFileBytes},
        {"one byte more",
         [](const TempDir& d) {
             WriteFile(d.file("f"), std::string(kMaxSettingsFileBytes + 1, '#'));
             return d.file("f");
         },
         kErrorTooLarge, 0},
        {"a folder", [](const TempDir& d) { return d.path().string(); }, kErrorNotRegular, 0},
        {"a FIFO without a writer",
         [](const TempDir& d) {
             EXPECT_EQ(::mkfifo(d.file("fifo").c_str(), 0600), 0);
             return d.file("fifo");
         },
         kErrorNotRegular, 0},
        {"a device", [](const TempDir&) { return std::string("/dev/zero"); }, kErrorNotRegular, 0},
        {"missing", [](const TempDir& d) { return d.file("none"); }, ENOENT, 0},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const SettingsFileRead read = ReadSettingsFile(c.make(dir));
        EXPECT_EQ(read.failure.error, c.error);
        EXPECT_EQ(read.text.size(), c.size);
    }
}

struct ShownCase {
    int number;
    std::int32_t value;
    int language;
    const char* shown;
};

TEST(OfferedSettings, ValuesShowAsThePageShowsThem) {
    const ShownCase cases[] = {
        {1, 0x1f, 1, "0x1f"},
        {16, 3, 1, "3"},
        {16, 1, 0, "分割なし"},
        {9, 1, 1, "Even"},
        {36, 1, 1, "ON"},
        {36, 0, 0, "OFF"},
        {281, 12, 1, "12"},
        {16, 9, 1, "unknown value 9"},
        {16, 0, 1, "unknown value 0"},
        {36, 2, 1, "unknown value 2"},
        {280, 48, 1, "No Black Mark Receipt"},
        {280, 1, 1, "unknown value 1"},
        {280, 1, 0, "不明な値 1"},
    };
    for (const ShownCase& c : cases) {
        const zelmor::OfferedSetting* setting = zelmor::FindOfferedSetting(c.number);
        ASSERT_NE(setting, nullptr) << c.number;
        EXPECT_EQ(zelmor::ShownValue(*setting, c.value, zelmor::LanguageFromCode(c.language)),
                  c.shown)
            << c.number;
    }
    EXPECT_EQ(zelmor::FindOfferedSetting(22), nullptr);
    EXPECT_EQ(zelmor::FindOfferedSetting(999), nullptr);
    EXPECT_TRUE(zelmor::IsShowable(*zelmor::FindOfferedSetting(16), 4));
    EXPECT_FALSE(zelmor::IsShowable(*zelmor::FindOfferedSetting(16), 0));
    EXPECT_FALSE(zelmor::IsShowable(*zelmor::FindOfferedSetting(1), 256));
    EXPECT_EQ(zelmor::OfferedName(*zelmor::FindOfferedSetting(281), Language::Japanese),
              "上端距離");
}

TEST(OfferedSettings, EveryNumberOfTheSendOrderIsOffered) {
    for (const int number :
         {280, 281, 282, 283, 284, 285, 286, 287, 270, 271, 272, 273, 274, 275, 276, 277, 1,  2, 3,
          4,   6,   7,   8,   9,   10,  15,  16,  17,  18,  19,  20,  21,  33,  36,  37,  38, 39}) {
        EXPECT_NE(zelmor::FindOfferedSetting(number), nullptr) << number;
    }
}

} // namespace
} // namespace zelmor

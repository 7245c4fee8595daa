/*
 * Tests CSettingLimits, which keeps a lower and upper pair for each setting number. LoadLimits
 * fills some pairs from a built-in table and the rest from _SML and _BIG keys under section
 * MaintenanceDialog of an ini file, and reports each pair it applies to the callback given to
 * SetTarget. SaveLimits writes the file's keys back. The expected stems and built-in pairs are
 * restated here as separate tables, so a slip in the program's tables shows as a mismatch. In
 * these tests ProfileFile::Save returns false when the write succeeds and true when it cannot
 * write.
 */
#include "customize/SettingLimits.h"

#include "platform/profile/ProfileFile.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

namespace zelmor {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The file's stems and their settings, restated group by group so that a slip in the
// program's table shows: (stem, setting) in file order.
std::vector<std::pair<std::string, int>> ExpectedStems() {
    // Builds (stem, setting) pairs group by group. run gives consecutive setting numbers, and
    // indexed gives two-digit suffixes: indexed("DRIV_SL", 24) gives DRIV_SL00 to DRIV_SL23. The
    // total is 156 stems, and so 312 keys.
    std::vector<std::pair<std::string, int>> stems;
    auto add = [&](const std::vector<std::string>& names, const std::vector<int>& settings) {
        // This ASSERT returns from the void lambda only. A group whose name and number counts
        // differ is dropped, and ExpectedStems still goes on to the next group.
        ASSERT_EQ(names.size(), settings.size());
        for (size_t i = 0; i < names.size(); ++i) {
            stems.emplace_back(names[i], settings[i]);
        }
    };
    auto run = [](int first, int count) {
        std::vector<int> numbers;
        for (int i = 0; i < count; ++i) {
            numbers.push_back(first + i);
        }
        return numbers;
    };
    auto indexed = [](const std::string& prefix, int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back(prefix + (i < 10 ? "0" : "") + std::to_string(i));
        }
        return names;
    };
    add({"MECA_BKFD", "MECA_PWFD", "MECA_ATFD", "MECA_CTFD", "MECA_HOT0", "MECA_HOT1", "MECA_PTH0",
         "MECA_PTH1", "MECA__PNE", "MECA_PPWD"},
        {22, 23, 24, 25, 26, 27, 28, 29, 30, 15});
    // Each prefix gets the digits 0 to 3 and the four settings from its first number: HEAD_FED0 is
    // 46 and HEAD_FED3 is 49.
    const std::pair<const char*, int> head[] = {
        {"HEAD_FED", 46}, {"HEAD__VP", 52}, {"HEAD__EO", 57}, {"HEAD_EOH", 62},
        {"HEAD_RAV", 67}, {"HEAD_RCM", 72}, {"HEAD_RIC", 77}, {"HEAD_RED", 82}};
    for (const auto& [group, first] : head) {
        for (int d = 0; d < 4; ++d) {
            add({group + std::to_string(d)}, {first + d});
        }
    }
    add({"TEMP_HIGH", "TEMP__LOW", "TEMP_MHIG", "TEMP_MMID", "TEMP_MLOW"}, run(91, 5));
    // These numbers are not consecutive, so they are listed one by one instead of through run.
    add({"HARD_CTFD", "HARD_PWR0", "HARD_PWR1", "HARD_MKRG", "HARD_PNRG", "HARD_PERG"},
        {104, 106, 107, 108, 110, 112});
    add({"AJST__PRE", "AJST_MAIN", "AJST___PF", "AJST_CUTR", "AJST_FORM", "AJST_PWER", "AJST_MARK",
         "AJST_HEAD", "AJST__PNE", "AJST__DOT", "AJST_PRNT"},
        run(135, 11));
    add({"TIME_WAIT", "TIME_AUTO", "TIME_FORM", "TIME_POFF", "TIME_HLDS", "TIME_HLDE", "TIME_CUTR",
         "TIME_SERI", "TIME_PARA", "TIME_MOTR"},
        run(150, 10));
    add({"DRIV_WAIT", "DRIV_LINE"}, {160, 161});
    add(indexed("DRIV_SL", 24), run(190, 24));
    add(indexed("DRIV_MD", 24), run(215, 24));
    add(indexed("PAPR_PW", 10), run(240, 10));
    add({"BLCK_WIDE", "BLCK_PAGE", "BLCK_HDMG", "BLCK_BTMG", "BLCK_CTST", "BLCK_HDST"},
        run(255, 6));
    add({"PRZN_MODE", "PRZN_FEED", "PRZN_TURN", "PRZN_REVE", "PRZN_COLE", "PRZN_SENS", "PRZN_CTST",
         "PRZN_PCUT"},
        run(270, 8));
    add({"PAGE_MODE", "PAGE___UP", "PAGE__LOW", "PAGE_HEAD", "PAGE__CUT", "PAGE_SIZE", "PAGE_LEFT",
         "PAGE_RIGT"},
        run(280, 8));
    return stems;
}

// The built-in limits, restated: (setting, lower, upper).
std::vector<std::tuple<int, int, int>> ExpectedBuiltIns() {
    // Holds 58 built-in pairs. The order counts because the first test compares the applied
    // sequence element by element.
    std::vector<std::tuple<int, int, int>> limits;
    auto range = [&](int first, int last, int lower, int upper) {
        for (int s = first; s <= last; ++s) {
            limits.emplace_back(s, lower, upper);
        }
    };
    range(1, 4, 0, 255);
    limits.insert(limits.end(), {{6, 0, 6}, {7, 0, 1}, {8, 0, 1}, {9, 0, 2}, {10, 0, 1}});
    range(16, 21, 0, 0);
    // 33 comes before 31 and 32 here on purpose. The order must match the program's table.
    range(33, 33, 0, 0);
    range(31, 32, 0, 0);
    limits.insert(limits.end(), {{36, 0, 1}, {37, 0, 1}, {38, 0, 16}, {39, 0, 25}});
    range(101, 103, 0, 1);
    range(120, 128, 0, 0);
    range(165, 188, 0, 1);
    return limits;
}

// The section SaveLimits is expected to write for a file with no keys: an _SML line and then a
// _BIG line for each stem, in stem order, all with the same pair.
std::string SectionText(const std::vector<std::pair<std::string, int>>& stems, int lower,
                        int upper) {
    std::string text = "[MaintenanceDialog]\n";
    for (const auto& [stem, setting] : stems) {
        text += stem + "_SML=" + std::to_string(lower) + "\n";
        text += stem + "_BIG=" + std::to_string(upper) + "\n";
    }
    return text;
}

// One call the load made to the SetTarget callback.
struct Applied {
    int setting, lower, upper;
    friend bool operator==(const Applied&, const Applied&) = default;
};

// The callback refers to the local vector, so it is cleared before returning. Otherwise a later
// load would write into a vector that no longer exists.
std::vector<Applied> LoadRecording(CSettingLimits& limits, const std::string& path) {
    std::vector<Applied> applied;
    limits.SetTarget([&](int setting, int lower, int upper) {
        applied.push_back({setting, lower, upper});
    });
    limits.LoadLimits(profile::ProfileFile(path));
    // An empty std::function removes the target.
    limits.SetTarget({});
    return applied;
}

TEST(SettingLimits, WithoutAFileEverySettingGetsItsDefaultsAndSaveWritesAll312Keys) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    CSettingLimits limits;
    const std::vector<Applied> applied = LoadRecording(limits, path);

    // Built-in limits first, in their table's order, then the file's stems in file order.
    std::vector<Applied> expected;
    for (const auto& [setting, lower, upper] : ExpectedBuiltIns()) {
        expected.push_back({setting, lower, upper});
    }
    for (const auto& [stem, setting] : ExpectedStems()) {
        expected.push_back({setting, 0, 65535});
    }
    // 214 is 58 built-in pairs plus 156 stems.
    ASSERT_EQ(applied.size(), 214u);
    EXPECT_EQ(applied, expected);

    std::set<int> distinct;
    for (const Applied& a : applied) {
        distinct.insert(a.setting);
        // Find must agree with every reported pair, so the stored limits and the callback cannot
        // drift apart.
        EXPECT_EQ(limits.Find(a.setting), (CSettingLimits::Limits{a.lower, a.upper})) << a.setting;
    }
    EXPECT_EQ(distinct.size(), 214u);

    // With no file at all, LoadLimits only reads. The file first appears at the save below.
    EXPECT_FALSE(std::filesystem::exists(path)) << "loading must not create the file";
    profile::ProfileFile file(path);
    EXPECT_TRUE(limits.SaveLimits(file));
    EXPECT_FALSE(file.Save());
    EXPECT_EQ(ReadFile(path), SectionText(ExpectedStems(), 0, 65535));
}

// Each _BIG key comes before its _SML key, so reading cannot rely on key order. Example: the stem
// bound to 22 must give {22, 221}.
TEST(SettingLimits, EachStemReachesItsOwnSetting) {
    // Every key holds a value derived from its setting number, so a stem bound to the wrong
    // setting, or "_SML" and "_BIG" swapped, gives a wrong pair.
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    std::string text = "[MaintenanceDialog]\n";
    for (const auto& [stem, setting] : ExpectedStems()) {
        text += stem + "_BIG=" + std::to_string(setting * 10 + 1) + "\n";
        text += stem + "_SML=" + std::to_string(setting) + "\n";
    }
    WriteFile(path, text);

    CSettingLimits limits;
    limits.LoadLimits(profile::ProfileFile(path));
    for (const auto& [stem, setting] : ExpectedStems()) {
        EXPECT_EQ(limits.Find(setting), (CSettingLimits::Limits{setting, setting * 10 + 1}))
            << stem;
    }
    // Built-in limits are never taken from the file, and numbers that are not settings have none.
    EXPECT_EQ(limits.Find(38), (CSettingLimits::Limits{0, 16}));
    // Numbers between the tables' ranges, such as 5, 11 and 189, and numbers outside them, have no
    // limits: Find returns an empty optional.
    for (const int notASetting : {0, 5, 11, 189, 214, 288, 999, -1}) {
        EXPECT_FALSE(limits.Find(notASetting).has_value()) << notASetting;
    }
}

// Before LoadLimits, even the built-in settings hold {0, 0}. The defaults are applied only by
// loading.
TEST(SettingLimits, ConstructedStoreHoldsZeroLimitsForEverySetting) {
    const CSettingLimits limits;
    for (const auto& [setting, lower, upper] : ExpectedBuiltIns()) {
        EXPECT_EQ(limits.Find(setting), (CSettingLimits::Limits{0, 0})) << setting;
    }
    for (const auto& [stem, setting] : ExpectedStems()) {
        EXPECT_EQ(limits.Find(setting), (CSettingLimits::Limits{0, 0})) << stem;
    }
}

TEST(SettingLimits, SingleKeyIsKeptAndTheOthersAreAdded) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    // PAGE___UP is the stem bound to 281. Only its lower key is present, so the upper falls back
    // to 65535.
    WriteFile(path, "[MaintenanceDialog]\nPAGE___UP_SML=10\n");

    CSettingLimits limits;
    const std::vector<Applied> applied = LoadRecording(limits, path);
    EXPECT_THAT(applied, testing::Contains(Applied{281, 10, 65535}));
    EXPECT_EQ(limits.Find(281), (CSettingLimits::Limits{10, 65535}));
    EXPECT_EQ(limits.Find(282), (CSettingLimits::Limits{0, 65535}));

    profile::ProfileFile file(path);
    ASSERT_TRUE(limits.SaveLimits(file));
    ASSERT_FALSE(file.Save());
    const std::string saved = ReadFile(path);
    // The existing key keeps its place at the top of the section; the 311 others follow it.
    EXPECT_EQ(saved.rfind("[MaintenanceDialog]\nPAGE___UP_SML=10\n", 0), 0u) << saved;
    std::istringstream lines(saved);
    std::string line;
    // Every line holding '=' is a key. 312 keys means each of the 156 stems has both of its keys
    // and none is written twice.
    int keys = 0;
    while (std::getline(lines, line)) {
        keys += line.find('=') != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(keys, 312);
    EXPECT_NE(saved.find("\nPAGE___UP_BIG=65535\n"), std::string::npos);
    EXPECT_NE(saved.find("\nMECA_BKFD_SML=0\nMECA_BKFD_BIG=65535\n"), std::string::npos);

    // A fresh store reading the saved file shows that the kept value survives the round trip.
    CSettingLimits reread;
    reread.LoadLimits(profile::ProfileFile(path));
    EXPECT_EQ(reread.Find(281), (CSettingLimits::Limits{10, 65535}));
}

// Shows that read values are neither clamped nor range-checked: leading zeros go away on save, and
// negatives and values over 65535 are kept. A non-number such as "abc" is replaced by the default
// 65535, and the default is what gets written.
TEST(SettingLimits, ValuesAreTakenAsReadAndWrittenInDecimal) {
    struct Case {
        const char* key;
        const char* text;
        int setting;
        CSettingLimits::Limits read;
        const char* lowerWritten;
        const char* upperWritten;
    };
    const Case cases[] = {
        {"PRZN_FEED_SML", "007", 271, {7, 65535}, "PRZN_FEED_SML=7", "PRZN_FEED_BIG=65535"},
        {"PRZN_TURN_SML", "-20", 272, {-20, 65535}, "PRZN_TURN_SML=-20", "PRZN_TURN_BIG=65535"},
        {"PAGE_SIZE_BIG", "70000", 285, {0, 70000}, "PAGE_SIZE_SML=0", "PAGE_SIZE_BIG=70000"},
        {"PAGE_LEFT_BIG", "-5", 286, {0, -5}, "PAGE_LEFT_SML=0", "PAGE_LEFT_BIG=-5"},
        {"PAGE_RIGT_BIG", "abc", 287, {0, 65535}, "PAGE_RIGT_SML=0", "PAGE_RIGT_BIG=65535"},
    };
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    std::string text = "[MaintenanceDialog]\n";
    for (const Case& c : cases) {
        text += std::string(c.key) + "=" + c.text + "\n";
    }
    WriteFile(path, text);

    CSettingLimits limits;
    profile::ProfileFile file(path);
    // Loading and saving through the same ProfileFile object means the save rewrites the keys as
    // read, not the raw text.
    limits.LoadLimits(file);
    ASSERT_TRUE(limits.SaveLimits(file));
    ASSERT_FALSE(file.Save());
    const std::string saved = ReadFile(path);
    for (const Case& c : cases) {
        EXPECT_EQ(limits.Find(c.setting), c.read) << c.key << "=" << c.text;
        for (const char* written : {c.lowerWritten, c.upperWritten}) {
            EXPECT_NE(saved.find(std::string("\n") + written + "\n"), std::string::npos)
                << c.key << "=" << c.text << ": " << written;
        }
    }
}

// A pair with its lower above its upper is neither swapped nor rejected. It is stored and saved
// unchanged, and it keeps its place at the top of the section.
TEST(SettingLimits, LowerAboveUpperIsKeptAsRead) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    WriteFile(path, "[MaintenanceDialog]\nPRZN_TURN_SML=50\nPRZN_TURN_BIG=40\n");
    CSettingLimits limits;
    limits.LoadLimits(profile::ProfileFile(path));
    EXPECT_EQ(limits.Find(272), (CSettingLimits::Limits{50, 40}));
    profile::ProfileFile file(path);
    ASSERT_TRUE(limits.SaveLimits(file));
    ASSERT_FALSE(file.Save());
    EXPECT_EQ(ReadFile(path).rfind("[MaintenanceDialog]\nPRZN_TURN_SML=50\nPRZN_TURN_BIG=40\n", 0),
              0u);
}

// Other sections, comments and keys the store does not know stay where they are. An existing limit
// key is rewritten in place, and the missing keys are added at the end of the section, before the
// next section starts.
TEST(SettingLimits, OtherSectionsAndKeysStayAsTheyAre) {
    TempDir dir;
    const std::string path = dir.file("ZelmorMaintenance.ini");
    WriteFile(path, "[InitialConnect]\nPORT____=COM2\n\n"
                    "[MaintenanceDialog]\n; tuned by hand\nCUSTOM=x\nTEMP_HIGH_BIG=300\n\n"
                    "[UploadDialog]\nUPL_PATH=/fw/image.bin\n");

    CSettingLimits limits;
    profile::ProfileFile file(path);
    limits.LoadLimits(file);
    ASSERT_TRUE(limits.SaveLimits(file));
    ASSERT_FALSE(file.Save());
    const std::string saved = ReadFile(path);
    // In file order: the first section, the comment and the foreign key, the existing limit
    // rewritten in place, the added limits, then the last section unchanged.
    const std::string expectedInOrder[] = {
        "[InitialConnect]\nPORT____=COM2\n",
        "[MaintenanceDialog]\n",
        "; tuned by hand\nCUSTOM=x\nTEMP_HIGH_BIG=300\n",
        "MECA_BKFD_SML=0\nMECA_BKFD_BIG=65535\n",
        "TEMP_HIGH_SML=0\nTEMP__LOW_SML=0\n",
        "PAGE_RIGT_SML=0\nPAGE_RIGT_BIG=65535\n",
        "[UploadDialog]\nUPL_PATH=/fw/image.bin\n",
    };
    // at moves past each found part, so the parts must appear in this order and must not overlap.
    size_t at = 0;
    for (const std::string& part : expectedInOrder) {
        const size_t found = saved.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\nin\n" << saved;
        at = found + part.size();
    }
    // The 300 that was read is written back. It is not replaced by the default.
    EXPECT_EQ(saved.find("TEMP_HIGH_BIG=65535"), std::string::npos);
}

TEST(SettingLimits, SaveReportsAFileThatCannotBeWritten) {
    TempDir dir;
    CSettingLimits limits;
    // The directory in this path does not exist, so the file cannot be written.
    profile::ProfileFile file(dir.file("missing/ZelmorMaintenance.ini"));
    limits.LoadLimits(file);
    // SaveLimits still succeeds because it only fills the object in memory. The failure shows at
    // Save, and no directory is created.
    EXPECT_TRUE(limits.SaveLimits(file));
    EXPECT_TRUE(file.Save());
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

} // namespace
} // namespace zelmor

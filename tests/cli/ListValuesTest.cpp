// What a settings file says is what reaches the printer, for every setting the window offers and
// every value it may take: list settings take their codes only, and a printer's value that its
// list does not know is listed as it is and never sent back as something else.

#include "customize/SettingsFile.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/OfferedValues.h"
#include "tests/support/Pattern.h"

using namespace zelmor::test;
using zelmor::Language;

namespace {

using ListValues = CliFixture;

// The setting lines the printer read, as its log names them.
std::vector<std::string> SettingLinesRead(const std::string& log) {
    return zelmor::test::AllGroups(log, "<- \"([0-9]+,-?[0-9]+)\\\\r\\\\n\": setting [0-9]", 1);
}

// A listing of every offered setting, each at its value of pass `pass` (its values in turn).
std::string PassListing(const std::vector<OfferedValues>& settings, std::size_t pass) {
    std::string text;
    for (const OfferedValues& s : settings) {
        text += SettingLine(s.number, s.allowed[pass % s.allowed.size()]) + "\n";
    }
    return text;
}

TEST_F(ListValues, EveryAllowedValueReachesThePrinterAsWrittenAndComesBackUnchanged) {
    StartPrinter();
    const std::string settings = WriteSettings(1);
    const std::vector<OfferedValues> offered = EveryOfferedSetting();
    std::size_t passes = 0;
    for (const OfferedValues& s : offered) {
        passes = std::max(passes, s.allowed.size());
    }
    const std::string file = dir.file("listing.txt");
    for (std::size_t pass = 0; pass < passes; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        WriteFile(file, PassListing(offered, pass));
        const ZelmorResult sent = Run(settings, {"settings", "send", file, "--commit"});
        ASSERT_EQ(sent.status, 0) << sent.err;
        ASSERT_TRUE(PrinterLogged("values stored", pass + 1));
        const std::map<int, std::int32_t> state = StateValues(ReadFile(dir.file("printer.state")));
        for (const OfferedValues& s : offered) {
            EXPECT_EQ(state.at(s.number), s.allowed[pass % s.allowed.size()]) << s.number;
        }
    }
    // What the printer holds, listed and sent back, changes nothing.
    const std::size_t linesBefore = SettingLinesRead(Log()).size();
    ASSERT_EQ(Run(settings, {"settings", "receive", "-o", file}).status, 0);
    const ZelmorResult again = Run(settings, {"settings", "send", file});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "Changed Data is Nothing, Finish Send Data\n");
    printer->Stop();
    EXPECT_EQ(SettingLinesRead(Log()).size(), linesBefore);
}

TEST_F(ListValues, AListValueThatIsNoCodeIsRefusedNamingTheCodesAndNothingIsSent) {
    StartPrinter();
    const std::string settings = WriteSettings(1);
    const std::string japanese = WriteSettings(0, {}, "ja.ini");
    const std::string file = dir.file("refused.txt");
    for (const OfferedValues& s : EveryOfferedSetting()) {
        if (s.refused.empty()) {
            continue;
        }
        SCOPED_TRACE(s.number);
        std::string codes;
        for (const std::int32_t code : s.allowed) {
            codes += (codes.empty() ? "" : ", ") + std::to_string(code);
        }
        // A good change first: it must not go out either.
        std::string text = "281,00033\n";
        for (const std::int32_t value : s.refused) {
            text += SettingLine(s.number, value) + "\n";
        }
        WriteFile(file, text);
        const ZelmorResult result = Run(settings, {"settings", "send", file, "--commit"});
        EXPECT_EQ(result.status, 1);
        for (std::size_t i = 0; i < s.refused.size(); ++i) {
            EXPECT_NE(result.err.find(file + ":" + std::to_string(i + 2) + ": " +
                                      zelmor::SettingName(s.number, Language::English) + " takes " +
                                      codes + ": " + SettingLine(s.number, s.refused[i]) + "\n"),
                      std::string::npos)
                << result.err;
        }
        EXPECT_TRUE(result.err.ends_with("zelmor: nothing was sent\n")) << result.err;
        const ZelmorResult ja = Run(japanese, {"settings", "send", file});
        EXPECT_NE(ja.err.find(zelmor::SettingName(s.number, Language::Japanese) + "の値は " +
                              codes + " のいずれかです"),
                  std::string::npos)
            << ja.err;
    }
    printer->Stop();
    EXPECT_EQ(SettingLinesRead(Log()), std::vector<std::string>{}) << Log();
}

// A printer that holds, for every list setting, a code its list does not know.
TEST_F(ListValues, AnUnknownCodeIsListedAsReceivedKeptBySendsAndReplacedOnlyByARow) {
    std::vector<OfferedValues> lists;
    std::string state;
    for (const OfferedValues& s : EveryOfferedSetting()) {
        if (!s.refused.empty()) {
            lists.push_back(s);
            state += SettingLine(s.number, UnknownCode(s.number)) + "\n";
        }
    }
    WriteFile(dir.file("printer.state"), state);
    StartPrinter();
    const std::string settings = WriteSettings(1);
    const std::string file = dir.file("listing.txt");
    const ZelmorResult received = Run(settings, {"settings", "receive", "-o", file});
    ASSERT_EQ(received.status, 0) << received.err;
    const std::string listing = ReadFile(file);
    for (const OfferedValues& s : lists) {
        const std::string code = std::to_string(UnknownCode(s.number));
        EXPECT_NE(listing.find(SettingLine(s.number, UnknownCode(s.number)) + "  # " +
                               zelmor::SettingName(s.number, Language::English) +
                               ": unknown value " + code + "\n"),
                  std::string::npos)
            << s.number << "\n"
            << listing;
    }

    // Another setting edited: only it goes out, the unknown codes stay in the printer.
    WriteFile(file, zelmor::test::ReplaceAll(listing, "\n281,[0-9]+", "\n281,00012"));
    const ZelmorResult edited = Run(settings, {"settings", "send", file, "--commit"});
    ASSERT_EQ(edited.status, 0) << edited.err;
    ASSERT_TRUE(PrinterLogged("values stored"));
    EXPECT_EQ(SettingLinesRead(Log()), std::vector<std::string>{"281,00012"});
    std::map<int, std::int32_t> held = StateValues(ReadFile(dir.file("printer.state")));
    for (const OfferedValues& s : lists) {
        EXPECT_EQ(held.at(s.number), UnknownCode(s.number)) << s.number;
    }

    // A row picked for each: its code goes out.
    std::string picked;
    for (const OfferedValues& s : lists) {
        picked += SettingLine(s.number, s.allowed.back()) + "\n";
    }
    WriteFile(file, picked);
    const ZelmorResult sent = Run(settings, {"settings", "send", file, "--commit"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    ASSERT_TRUE(PrinterLogged("values stored", 2));
    held = StateValues(ReadFile(dir.file("printer.state")));
    for (const OfferedValues& s : lists) {
        EXPECT_EQ(held.at(s.number), s.allowed.back()) << s.number;
    }
}

} // namespace

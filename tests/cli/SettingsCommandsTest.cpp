// `zelmor settings receive` and `settings send` against the virtual printer: what the files
// hold, what the printer received, and a refused file that sends nothing.

#include "sim/SettingsStore.h"
#include "tests/cli/CliFixture.h"

#include <regex>
#include <sstream>

using namespace zelmor::test;

namespace {

using SettingsCommands = CliFixture;

// The lines the printer read, as its log names them ("<- "..."), without the requests.
std::vector<std::string> SettingLinesRead(const std::string& log) {
    std::vector<std::string> lines;
    const std::regex read("<- \"([0-9]+,[0-9]+)\\\\r\\\\n\": (setting [0-9]|commit)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), read); it != std::sregex_iterator();
         ++it) {
        lines.push_back((*it)[1]);
    }
    return lines;
}

// "NNN,VVVVV" of every line of a listing, comments dropped.
std::vector<std::string> Values(const std::string& listing) {
    std::vector<std::string> values;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        values.push_back(line.substr(0, line.find(' ')));
    }
    return values;
}

TEST_F(SettingsCommands, ReceiveListsEverySettingInNumberOrder) {
    StartPrinter();
    const std::string settings = WriteSettings(1);
    const ZelmorResult result = Run(settings, {"settings", "receive"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "Finish Receive Data\n");
    std::vector<std::string> expected;
    for (std::string line : zelmor::sim::SettingsStore().AnswerLines()) {
        if (line.rfind("999,", 0) != 0) {
            expected.push_back(line.substr(0, line.size() - 2));
        }
    }
    EXPECT_EQ(Values(result.out), expected);
    EXPECT_TRUE(result.out.starts_with("001,00000  # Memory Switch 1: 0x00\n")) << result.out;
    EXPECT_NE(result.out.find("\n016,00001  # Head Devine: None\n"), std::string::npos);
    EXPECT_NE(result.out.find("\n036,"), std::string::npos);
    // A setting the window does not offer carries no comment.
    EXPECT_TRUE(std::regex_search(result.out, std::regex("\n022,[0-9]{5}\n")));

    const std::string japanese = WriteSettings(0, {}, "ja.ini");
    const std::string file = dir.file("settings.txt");
    const std::string trace = dir.file("trace.txt");
    const ZelmorResult saved = Run(japanese, {"settings", "receive", "-o", file, "--trace", trace});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "");
    EXPECT_EQ(saved.err, "受信が終了しました\n");
    EXPECT_EQ(Values(ReadFile(file)), expected);
    EXPECT_NE(ReadFile(file).find("# メモリＳＷ１: 0x00"), std::string::npos);
    // The trace holds the bytes of every received line: "999,00000\r\n" last.
    EXPECT_NE(ReadFile(trace).find("3939392c30303030300d0a"), std::string::npos) << ReadFile(trace);
}

TEST_F(SettingsCommands, SendTakesTheOfferedChangesInTheWindowsOrderThenCommits) {
    StartPrinter();
    const std::string settings = WriteSettings(1);
    const std::string file = dir.file("settings.txt");
    ASSERT_EQ(Run(settings, {"settings", "receive", "-o", file}).status, 0);
    std::string edited = ReadFile(file);
    edited = std::regex_replace(edited, std::regex("\n016,00001[^\n]*\n"), "\n016,00003\n");
    edited = std::regex_replace(edited, std::regex("\n281,[0-9]+"), "\n281,00012");
    WriteFile(file, edited + "# a comment\n\n");

    const ZelmorResult dry = Run(settings, {"settings", "send", file, "--commit", "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "281,00012\n016,00003\n999,00000\n");
    const ZelmorResult sent = Run(settings, {"settings", "send", file, "--commit"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.err, "Finish Send Data\nFinish Send Data\n");
    ASSERT_TRUE(PrinterLogged("values stored"));
    EXPECT_EQ(SettingLinesRead(Log()),
              (std::vector<std::string>{"281,00012", "016,00003", "999,00000"}));
    EXPECT_NE(ReadFile(dir.file("printer.state")).find("281,00012"), std::string::npos);

    // Nothing differs now: nothing goes out, and the file is still the same.
    const ZelmorResult again = Run(settings, {"settings", "send", file});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "Changed Data is Nothing, Finish Send Data\n");
}

TEST_F(SettingsCommands, APaperWidthChangeGoesOutTwice) {
    StartPrinter();
    const std::string settings = WriteSettings(1);
    const std::string file = dir.file("width.txt");
    WriteFile(file, "015,00058\n");
    const ZelmorResult sent = Run(settings, {"settings", "send", file});
    ASSERT_EQ(sent.status, 0) << sent.err;
    // The tool may end before the printer has read its last line from the line.
    ASSERT_TRUE(PrinterLogged("setting 15 = 58", 2));
    printer->Stop();
    EXPECT_EQ(SettingLinesRead(Log()), (std::vector<std::string>{"015,00058", "015,00058"}));
}

struct RefusalCase {
    const char* line;
    const char* why;
};

TEST_F(SettingsCommands, ARefusedFileSendsNothing) {
    StartPrinter();
    const std::string settings = WriteSettings(1);
    const RefusalCase cases[] = {
        {"016,", "not a line of number,value"},
        {"sixteen,3", "not a line of number,value"},
        {"016,00003,7", "not a line of number,value"},
        {"005,00001", "not a setting number"},
        {"022,00009", "a setting the window does not offer"},
        {"016,00009", "not a row of the setting's list"},
        {"036,00002", "not a row of the setting's list"},
        {"281,70000", "outside the setting's limits ("},
        {"281,-1", "outside the setting's limits ("},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string file = dir.file("refused.txt");
        // A good change before the bad line: it must not go out either.
        WriteFile(file, std::string("281,00033\n") + c.line + "\n");
        const ZelmorResult result = Run(settings, {"settings", "send", file, "--commit"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("zelmor: " + file + ":2: " + c.why), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(c.line), std::string::npos);
        EXPECT_TRUE(result.err.ends_with("zelmor: nothing was sent\n")) << result.err;
    }
    printer->Stop();
    EXPECT_EQ(SettingLinesRead(Log()), std::vector<std::string>{}) << Log();
}

TEST_F(SettingsCommands, ASilentPrinterIsNamed) {
    StartPrinter({"--silent"});
    const ZelmorResult japanese = Run(WriteSettings(0), {"settings", "receive"});
    EXPECT_EQ(japanese.status, 1);
    EXPECT_EQ(japanese.err, "zelmor: 受信エラーがありました: プリンタが応答しません\n");
    EXPECT_EQ(japanese.out, "");
    const std::string file = dir.file("one.txt");
    WriteFile(file, "281,00012\n");
    const ZelmorResult send = Run(WriteSettings(1, {}, "en.ini"), {"settings", "send", file});
    EXPECT_EQ(send.status, 1);
    EXPECT_EQ(send.err, "zelmor: Receive Error: printer silent (nothing was sent)\n");
}

} // namespace

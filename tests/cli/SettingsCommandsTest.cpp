// `zelmor settings receive` and `settings send` against the virtual printer: what the files
// hold, what the printer received, and a refused file that sends nothing.

#include "sim/SettingsStore.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/Pattern.h"

#include <sstream>

using namespace zelmor::test;

namespace {

using SettingsCommands = CliFixture;

// The lines the printer read, as its log names them ("<- "..."), without the requests.
std::vector<std::string> SettingLinesRead(const std::string& log) {
    return zelmor::test::AllGroups(log, "<- \"([0-9]+,[0-9]+)\\\\r\\\\n\": (setting [0-9]|commit)",
                                   1);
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
    EXPECT_NE(result.out.find("\n016,00001  # Head Divide: None\n"), std::string::npos);
    EXPECT_NE(result.out.find("\n036,"), std::string::npos);
    // A setting the window does not offer carries no comment.
    EXPECT_TRUE(zelmor::test::MatchesPart(result.out, "\n022,[0-9]{5}\n"));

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
    edited = zelmor::test::ReplaceAll(edited, "\n016,00001[^\n]*\n", "\n016,00003\n");
    edited = zelmor::test::ReplaceAll(edited, "\n281,[0-9]+", "\n281,00012");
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
        {"016,00009", "Head Divide takes 1, 2, 3, 4"},
        {"036,00002", "Kanji takes 0, 1"},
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

struct FileFormCase {
    const char* name;
    std::string text;
    int status;
    std::string out; // the dry run's lines
    std::string err; // a part of the messages
};

// However its lines end, with or without a byte-order mark, a file says the same; a setting
// given two values is refused naming both lines; the limits themselves are values of the
// setting, one step beyond is not; a flood of bad lines is cut short.
TEST_F(SettingsCommands, FileFormsAndBoundsAsADryRunSeesThem) {
    StartPrinter();
    const std::string settings = WriteSettings(1);
    WriteFile(settings,
              ReadFile(settings) + "[MaintenanceDialog]\nPAGE___UP_SML=5\nPAGE___UP_BIG=300\n");
    const std::string two = "281,00012\n016,00003\n999,00000\n";
    std::string flood;
    for (int i = 0; i < 25; ++i) {
        flood += "bad " + std::to_string(i + 1) + "\n";
    }
    const FileFormCase cases[] = {
        {"LF", "281,00012\n016,00003\n", 0, two, ""},
        {"CR", "281,00012\r016,00003\r", 0, two, ""},
        {"CR LF", "281,00012\r\n016,00003\r\n", 0, two, ""},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "281,00012\n016,00003",
         0, two, ""},
        {"the same value twice", "281,00012\n016,00003\n281,12\n", 0, two, ""},
        {"two values", "281,00012\n016,00003\n\n281,00013\n", 1, "",
         ":4: the same setting as line 1 with another value: 281,00013\n"},
        {"lower limit", "281,5\n", 0, "281,00005\n999,00000\n", ""},
        {"below it", "281,4\n", 1, "", ":1: outside the setting's limits (5..300): 281,4\n"},
        {"upper limit", "281,300\n", 0, "281,00300\n999,00000\n", ""},
        {"above it", "281,301\n", 1, "", ":1: outside the setting's limits (5..300): 281,301\n"},
        {"25 bad lines", flood, 1, "", ":20: not a line of number,value: bad 20\nzelmor: "},
    };
    for (const FileFormCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("form.txt");
        WriteFile(file, c.text);
        const ZelmorResult result =
            Run(settings, {"settings", "send", file, "--commit", "--dry-run"});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, c.out);
        if (c.status != 0) {
            EXPECT_NE(result.err.find("zelmor: " + file + c.err), std::string::npos) << result.err;
            EXPECT_TRUE(result.err.ends_with("zelmor: nothing was sent\n")) << result.err;
        }
    }
    // The flood: its first 20 lines, then how many more.
    const std::string file = dir.file("flood.txt");
    WriteFile(file, flood);
    const ZelmorResult english = Run(settings, {"settings", "send", file, "--commit"});
    std::string expected;
    for (int i = 1; i <= 20; ++i) {
        expected += "zelmor: " + file + ":" + std::to_string(i) +
                    ": not a line of number,value: bad " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(english.err, expected + "zelmor: " + file + ": ... and 5 more bad lines\n" +
                               "zelmor: nothing was sent\n");
    const ZelmorResult japanese =
        Run(WriteSettings(0, {}, "ja.ini"), {"settings", "send", file, "--commit"});
    EXPECT_NE(japanese.err.find("zelmor: " + file + ": ほか5行\n"), std::string::npos)
        << japanese.err;
    printer->Stop();
    EXPECT_EQ(SettingLinesRead(Log()), std::vector<std::string>{}) << Log();
}

// The JSON form that programs read: each setting of the file the printer reported with both wire
// values, the lines in the order they went out, the commit, and how it ended, whatever the end.
TEST_F(SettingsCommands, SendAsJsonTellsEverySettingAndWhatWentOut) {
    StartPrinter();
    const std::string settings = WriteSettings(1);
    const std::string file = dir.file("wanted.txt");
    // 022 is not offered but equal to the printer's; 005 is no setting the printer reports.
    WriteFile(file, "281,00012  # Upper\n016,3\n015,00080\n022,00100\n281,12\n");
    const std::string settingsPart =
        "\n \"settings\": [\n"
        "  {\"number\": 281, \"name\": \"Upper End Distance\", \"printer\": 10, \"wanted\": 12, "
        "\"changed\": true},\n"
        "  {\"number\": 16, \"name\": \"Head Divide\", \"printer\": 1, \"wanted\": 3, "
        "\"changed\": true},\n"
        "  {\"number\": 15, \"name\": \"Paper Width Set\", \"printer\": 80, \"wanted\": 80, "
        "\"changed\": false},\n"
        "  {\"number\": 22, \"name\": null, \"printer\": 100, \"wanted\": 100, \"changed\": "
        "false}],\n"
        " \"refused\": [],\n"
        " \"sent\": [{\"number\": 281, \"value\": 12}, {\"number\": 16, \"value\": 3}],\n";

    const ZelmorResult dry =
        Run(settings, {"settings", "send", file, "--commit", "--dry-run", "--json"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "{\"ok\": true, \"exit_status\": 0, \"exit_cause\": \"done\", \"message\": "
                       "\"\", \"dry_run\": true," +
                           settingsPart + " \"commit\": true, \"committed\": false}\n");
    const ZelmorResult sent = Run(settings, {"settings", "send", file, "--commit", "--json"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.out,
              "{\"ok\": true, \"exit_status\": 0, \"exit_cause\": \"done\", \"message\": \"Finish "
              "Send Data\", \"dry_run\": false," +
                  settingsPart + " \"commit\": true, \"committed\": true}\n");
    ASSERT_TRUE(PrinterLogged("values stored"));
    EXPECT_EQ(SettingLinesRead(Log()),
              (std::vector<std::string>{"281,00012", "016,00003", "999,00000"}));

    // A refused value: nothing goes out, and the refusal comes as a word and as the reason.
    WriteFile(file, "016,00001\n281,70000\n");
    const ZelmorResult refused = Run(settings, {"settings", "send", file, "--json"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("{\"ok\": false, \"exit_status\": 1, \"exit_cause\": \"file\", "
                               "\"message\": \"nothing was sent\", \"dry_run\": false,"),
              std::string::npos)
        << refused.out;
    EXPECT_NE(refused.out.find("\"refused\": [\n  {\"line\": 2, \"text\": \"281,70000\", "
                               "\"fault\": \"outside-limits\", \"reason\": \"outside the "
                               "setting's limits ("),
              std::string::npos)
        << refused.out;
    EXPECT_NE(refused.out.find("\"sent\": [],"), std::string::npos) << refused.out;
    EXPECT_NE(refused.err.find("zelmor: nothing was sent\n"), std::string::npos);

    // A line of a corrupt file holds a byte that is no character: the JSON stays text.
    WriteFile(file, "016,\xff"
                    "1\n");
    const ZelmorResult stray = Run(settings, {"settings", "send", file, "--json"});
    EXPECT_NE(stray.out.find("{\"line\": 1, \"text\": \"016,\\\\xff1\", "), std::string::npos)
        << stray.out;

    // Several ports would print several objects, a report one more: one port only, no report.
    const ZelmorResult reported =
        Run(settings, {"settings", "send", file, "--json", "--report", dir.file("report.json")});
    EXPECT_EQ(reported.status, 2);
    EXPECT_EQ(reported.out, "");
    EXPECT_EQ(reported.err, "zelmor: --json takes one port and no --report\n");
    printer->Stop();
    EXPECT_EQ(SettingLinesRead(Log()),
              (std::vector<std::string>{"281,00012", "016,00003", "999,00000"}));
}

TEST_F(SettingsCommands, ASilentPrinterIsNamedInJsonToo) {
    StartPrinter({"--silent"});
    const std::string file = dir.file("one.txt");
    WriteFile(file, "281,00012\n");
    const ZelmorResult send =
        Run(WriteSettings(1), {"settings", "send", file, "--json", "--dry-run"});
    EXPECT_EQ(send.status, 1);
    EXPECT_EQ(send.out, "{\"ok\": false, \"exit_status\": 1, \"exit_cause\": \"silent\", "
                        "\"message\": \"Receive Error: printer silent (nothing was sent)\", "
                        "\"dry_run\": true,\n \"settings\": [],\n \"refused\": [],\n \"sent\": "
                        "[],\n \"commit\": false, \"committed\": false}\n");
}

} // namespace

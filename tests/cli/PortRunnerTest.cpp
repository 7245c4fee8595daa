// Several printers at once, the commands run in this process (so that the ThreadSanitizer build
// checks every thread of it): each port with its own link and worker, one printer's fault
// ending only its own work, the interrupt reaching every port.

#include "cli/CommandLine.h"
#include "tests/cli/PrinterBank.h"
#include "tests/support/Pattern.h"

#include <csignal>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <sstream>

using namespace zelmor::test;
using zelmor::cli::ReportQueue;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// `outFails`: standard output takes nothing, as a full disk or a closed pipe.
Outcome RunTool(ReportQueue& reports, std::vector<std::string> arguments, bool outFails = false) {
    // The program's name goes first, as in a real argv; the messages checked below begin with it,
    // as in "zelmor: COM2: ...". The vector is a copy, so the caller's words stay as they were.
    arguments.insert(arguments.begin(), "zelmor");
    std::vector<char*> argv;
    // Each pointer points into a string of `arguments`, which is not resized after this loop, so
    // the pointers stay valid through the call.
    for (std::string& word : arguments) {
        argv.push_back(word.data());
    }
    std::ostringstream out;
    std::ostringstream err;
    if (outFails) {
        // With badbit set, every write to `out` fails, while `err` still takes the messages that
        // report it.
        out.setstate(std::ios::badbit);
    }
    Outcome outcome;
    // The command runs on the calling thread and takes `reports` by reference, so a test that
    // calls this from another thread can interrupt it through the same queue.
    outcome.status = zelmor::cli::RunCommandLine(
        static_cast<int>(argv.size()), argv.data(), ".", reports,
        [] { return zelmor::comm::DeviceCatalogue(); }, out, err);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

// Fixture for runs that need no interrupt: each run gets the bank's settings file and a report
// queue of its own.
class PortRunner : public ::testing::Test {
protected:
    Outcome Run(std::vector<std::string> arguments) {
        // The --ini option and its path go before the command's words, so every run finds the
        // ports as the bank's settings map them: COM1 to printer 0, COM2 to printer 1, and so on.
        arguments.insert(arguments.begin(), {"--ini", bank.WriteSettings()});
        // This queue serves this run alone; tests that interrupt a run call RunTool with a queue
        // they keep.
        ReportQueue reports;
        return RunTool(reports, arguments);
    }

    // The printers the ports reach; each test starts as many as it needs, with the options for
    // each.
    PrinterBank bank;
};

TEST_F(PortRunner, EachPortEndsItsOwnLoad) {
    // Printer 0 takes the load, printer 1 never answers, and printer 2 refuses every block.
    bank.Start({{}, {"--silent"}, {"--nak-all"}});
    const std::string image = bank.dir.file("image.bin");
    WriteFile(image, PatternImage(3000));
    const std::string report = bank.dir.file("report.json");
    // This path exists nowhere, so this port fails when it is opened while the other three go on.
    const std::string absent = bank.dir.file("no-such-device");
    // The ports come from two -p options and one --ports list. With --retries 2, a refused block
    // is sent 3 times in all, the count that COM3's message and its naks show. --reply-timeout 1
    // bounds the wait on the silent printer.
    const Outcome result =
        Run({"firmware", "load", "-p", "COM1", "--ports", "COM2,COM3", "-p", absent, image,
             "--reply-timeout", "1", "--retries", "2", "--report", report});
    // Status 1: one port ended well and three failed, and the failures neither turn COM1's result
    // into a failure nor stop its load.
    EXPECT_EQ(result.status, 1) << result.out << result.err;

    // Asserted, because the next line reads the stored file that the printer's log names.
    ASSERT_TRUE(bank.Logged(0, "stored in " + bank.Stored(0)));
    EXPECT_EQ(ReadFile(bank.Stored(0)), Padded(PatternImage(3000)));
    // Progress and messages on standard error, as a port alone gives them.
    EXPECT_NE(result.err.find("COM1: Finish Send Data: " + image + "\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("COM1: 3000/3000 bytes 100% "), std::string::npos) << result.err;
    // The messages a port alone gives, with the port after the program's name.
    EXPECT_NE(result.err.find("zelmor: COM2: Stop Send Data: printer silent\n"), std::string::npos)
        << result.err;
    EXPECT_NE(
        result.err.find("zelmor: COM3: Stop Send Data: the printer refused one block 3 times\n"),
        std::string::npos)
        << result.err;
    // The device path shows twice: once as the port, and once inside the open failure's own text.
    EXPECT_NE(result.err.find("zelmor: " + absent + ": Can't Connect To Maintenance: " + absent +
                              ": no such device"),
              std::string::npos)
        << result.err;

    // The table: the ports of -p first, then those of --ports.
    EXPECT_TRUE(zelmor::test::MatchesPart(
        result.out, "PORT +DEVICE +RESULT +MESSAGE +BYTES +SECONDS\nCOM1 +" + bank.Device(0) +
                        " +ok +Finish Send Data: [^\n]+ +3000 +[0-9]+\\.[0-9]{2}\n" + absent +
                        " +" + absent + " +failed +Can't Connect [^\n]+\nCOM2 +" + bank.Device(1) +
                        " +failed +Stop Send Data: printer silent +0 +[0-9.]+\nCOM3 "))
        << result.out;

    // The report has one line for each port, which ReportLine picks out by the port's name.
    const std::string json = ReadFile(report);
    // COM1's whole line: a finished load has exit cause "done", status 0, all 3000 bytes and no
    // NAKs.
    EXPECT_TRUE(zelmor::test::MatchesPart(
        ReportLine(json, "COM1"),
        "\"device\": \"" + bank.Device(0) +
            "\", \"ok\": true, \"message\": \"Finish Send Data: [^\"]+\", \"exit_cause\": "
            "\"done\", \"exit_status\": 0, \"bytes\": 3000, \"seconds\": [0-9.]+, "
            "\"naks\": 0\\}"))
        << json;
    EXPECT_NE(ReportLine(json, "COM2")
                  .find("\"ok\": false, \"message\": \"Stop Send Data: printer "
                        "silent\", \"exit_cause\": \"silent\""),
              std::string::npos)
        << json;
    EXPECT_NE(ReportLine(json, "COM3").find("\"exit_cause\": \"refused\""), std::string::npos)
        << json;
    // Three NAKs, one for each of the three sends of the refused block.
    EXPECT_NE(ReportLine(json, "COM3").find("\"naks\": 3}"), std::string::npos) << json;
    // A port that could not be opened has an exit cause of its own, apart from a printer that
    // fails to answer.
    EXPECT_NE(ReportLine(json, absent).find("\"exit_cause\": \"open-failed\""), std::string::npos)
        << json;
}

// The same three printers as above, with settings in place of an image: the silent printer's port
// fails, and the two others still store the value.
TEST_F(PortRunner, SettingsGoToEveryPrinterThatAnswers) {
    bank.Start({{}, {"--silent"}, {"--nak-all"}});
    const std::string file = bank.dir.file("settings.txt");
    // A one-line settings file; its text is looked for later in what each answering printer
    // stored.
    WriteFile(file, "281,00012\n");
    const std::string report = bank.dir.file("report.json");
    const Outcome sent = Run(
        {"settings", "send", file, "--commit", "--ports", "COM1,COM2,COM3", "--report", report});
    EXPECT_EQ(sent.status, 1) << sent.out << sent.err;
    // Printers 0 and 2 answer; printer 1 is the silent one and stores nothing.
    for (const std::size_t stored : {0u, 2u}) {
        ASSERT_TRUE(bank.Logged(stored, "values stored in " + bank.State(stored)));
        EXPECT_NE(ReadFile(bank.State(stored)).find("281,00012"), std::string::npos);
    }
    // Counted, not just found: each answering port reports this exactly twice, so none of its
    // lines is lost or repeated among the other ports' lines.
    EXPECT_EQ(Occurrences(sent.err, "COM1: Finish Send Data\n"), 2u) << sent.err;
    EXPECT_EQ(Occurrences(sent.err, "COM3: Finish Send Data\n"), 2u) << sent.err;
    // The silent port fails while receiving, before anything was sent to it.
    EXPECT_NE(sent.err.find("zelmor: COM2: Receive Error: printer silent (nothing was sent)\n"),
              std::string::npos)
        << sent.err;
    const std::string json = ReadFile(report);
    EXPECT_NE(ReportLine(json, "COM1").find("\"ok\": true"), std::string::npos) << json;
    EXPECT_NE(ReportLine(json, "COM2").find("\"exit_cause\": \"silent\""), std::string::npos)
        << json;
    EXPECT_NE(ReportLine(json, "COM3").find("\"ok\": true"), std::string::npos) << json;
}

// The settings file is read as often for two ports as for one: the look at the start that
// refuses a file that cannot be read, and the one read that every port of the command uses.
TEST_F(PortRunner, TheSettingsFileIsReadOnceForAllPorts) {
    bank.Start({{}, {}});
    const std::string file = bank.dir.file("settings.txt");
    WriteFile(file, "281,00012\n");
    const std::string settings = bank.WriteSettings();
    // Counts the opens of the path given to --ini.
    OpenCounter opens(settings);
    ReportQueue aloneReports;
    const Outcome alone =
        RunTool(aloneReports, {"--ini", settings, "settings", "send", file, "-p", "COM1"});
    EXPECT_EQ(alone.status, 0) << alone.err;
    // One port gives the baseline of 2 opens.
    EXPECT_EQ(opens.Take(), 2);
    ReportQueue bothReports;
    const Outcome both =
        RunTool(bothReports, {"--ini", settings, "settings", "send", file, "--ports", "COM1,COM2"});
    EXPECT_EQ(both.status, 0) << both.out << both.err;
    // Two ports give the same 2, so adding a port adds no open of the file.
    EXPECT_EQ(opens.Take(), 2);
}

TEST_F(PortRunner, EachPortsSettingsGetAFileOrABlock) {
    bank.Start({{}, {}});
    // One port alone writes the received settings to standard output; each later run must give
    // that same text for each port.
    const Outcome alone = Run({"settings", "receive", "-p", "COM1"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_FALSE(alone.out.empty());

    // With {port} in the -o name, each port writes its own file: COM1 writes settings-COM1.txt and
    // COM2 writes settings-COM2.txt.
    const Outcome files = Run({"settings", "receive", "--ports", "COM1,COM2", "-o",
                               bank.dir.file("settings-{port}.txt")});
    ASSERT_EQ(files.status, 0) << files.err;
    EXPECT_EQ(ReadFile(bank.dir.file("settings-COM1.txt")), alone.out);
    EXPECT_EQ(ReadFile(bank.dir.file("settings-COM2.txt")), alone.out);

    // One port names its file after itself too, and says what it says alone.
    const Outcome one = Run(
        {"settings", "receive", "-p", bank.Device(1), "-o", bank.dir.file("settings-{port}.txt")});
    ASSERT_EQ(one.status, 0) << one.err;
    // With the settings sent to the file, standard output stays empty and standard error has only
    // the finish message.
    EXPECT_EQ(one.out, "");
    EXPECT_EQ(one.err, "Finish Receive Data\n");
    EXPECT_EQ(
        ReadFile(bank.dir.file("settings-pts_" +
                               std::filesystem::path(bank.Device(1)).filename().string() + ".txt")),
        alone.out);

    // No -o with two ports: both ports' settings go to standard output, each block headed by "#
    // PORT (DEVICE)", in the order the ports were given.
    const Outcome blocks = Run({"settings", "receive", "--ports", "COM1,COM2"});
    ASSERT_EQ(blocks.status, 0) << blocks.err;
    EXPECT_EQ(blocks.out, "# COM1 (" + bank.Device(0) + ")\n" + alone.out + "# COM2 (" +
                              bank.Device(1) + ")\n" + alone.out);
    // Because standard output holds the data, the table is written to standard error.
    EXPECT_NE(blocks.err.find("\nCOM2  "), std::string::npos) << "the table goes aside";
}

// One refused command line, and a part of the message it must give.
struct UsageCase {
    std::vector<std::string> arguments;
    std::string message;
};

// Every case must fail with status 2 from checks on the arguments alone, before any port is
// opened; the printers' logs at the end show that no printer was written to.
TEST_F(PortRunner, PortsThatCannotRunTogetherAreRefusedBeforeAnyIsOpened) {
    bank.Start({{}, {}});
    // An input file whose name is what the trace pattern gives for COM2; it must survive the case
    // that names it as both.
    WriteFile(bank.dir.file("listing-COM2.txt"), "281,00012\n");
    // The cases: names that differ only in case, a port name given together with the device it
    // maps to, an output or trace name without {port} for several ports, two outputs that expand
    // to the same files, a trace that expands to the input, the port COM9, and a second parallel
    // port.
    const UsageCase cases[] = {
        {{"settings", "write", "-p", "COM1", "-p", "com1"}, "a port is given twice: COM1"},
        {{"settings", "write", "-p", "COM2", "--ports", bank.Device(1)},
         "a port is given twice: " + bank.Device(1)},
        {{"settings", "receive", "--ports", "COM1,COM2", "-o", bank.dir.file("same.txt")},
         "with several ports, --output needs {port} in its name"},
        {{"settings", "write", "--ports", "COM1,COM2", "--trace", bank.dir.file("trace.txt")},
         "with several ports, --trace needs {port} in its name"},
        // Each port's file is a file of the command: it may not be another output or an input.
        {{"settings", "receive", "--ports", "COM1,COM2", "-o", bank.dir.file("x-{port}"), "--trace",
          bank.dir.file("x-{port}")},
         bank.dir.file("x-COM1") + ": the same file as "},
        {{"settings", "send", bank.dir.file("listing-COM2.txt"), "--ports", "COM1,COM2", "--trace",
          bank.dir.file("listing-{port}.txt")},
         "--trace " + bank.dir.file("listing-COM2.txt") + ": the same file as FILE"},
        {{"settings", "write", "--ports", "COM1,COM9"}, "COM9"},
        {{"settings", "write", "--ports", "COM1,LPT1,LPT2"}, "one parallel port at a time: LPT2"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome result = Run(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // The input was not overwritten, and the clashing output was never created.
    EXPECT_EQ(ReadFile(bank.dir.file("listing-COM2.txt")), "281,00012\n");
    EXPECT_FALSE(std::filesystem::exists(bank.dir.file("x-COM1")));
    // With both printers stopped, each log is searched for "<- ", the mark a printer logs for what
    // reaches it, as in "<- block 2 (" below; neither log may contain one.
    bank.Stop(0);
    bank.Stop(1);
    EXPECT_EQ(ReadFile(bank.Log(0)).find("<- "), std::string::npos) << ReadFile(bank.Log(0));
    EXPECT_EQ(ReadFile(bank.Log(1)).find("<- "), std::string::npos) << ReadFile(bank.Log(1));
}

// A single port with the silent printer: adding --report must leave the status, the output and the
// messages as they were without it.
TEST_F(PortRunner, OnePortWithAReportSaysWhatItSaysAlone) {
    bank.Start({{"--silent"}});
    const std::string image = bank.dir.file("image.bin");
    WriteFile(image, PatternImage(500));
    // No port is named, so the one port comes from the settings; the report below shows it as
    // COM1.
    const Outcome alone = Run({"firmware", "load", image, "--reply-timeout", "0.5"});
    const std::string report = bank.dir.file("report.json");
    const Outcome reported =
        Run({"firmware", "load", image, "--reply-timeout", "0.5", "--report", report});
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(reported.status, alone.status);
    EXPECT_EQ(reported.out, alone.out);
    EXPECT_EQ(reported.err, alone.err);
    const std::string json = ReadFile(report);
    // The whole report, not a part of it: a JSON array holding one object, each object on a line
    // of its own.
    EXPECT_TRUE(zelmor::test::MatchesWhole(
        json, "\\[\n  \\{\"port\": \"COM1\", \"device\": \"" + bank.Device(0) +
                  "\", \"ok\": false, \"message\": \"Stop Send Data: printer silent\", "
                  "\"exit_cause\": \"silent\", \"exit_status\": 1, \"bytes\": 0, "
                  "\"seconds\": [0-9.]+, \"naks\": 0\\}\n\\]\n"))
        << json;
}

// Three loads are interrupted midway through the queue the command was given; each port must end
// as interrupted, and the whole run with the interrupt's status.
TEST_F(PortRunner, AnInterruptStopsEveryLoadAndEachIsReported) {
    // Paced, so that every load is still running when the interrupt comes.
    bank.Start({{"--line-rate", "9600"}, {"--line-rate", "9600"}, {"--line-rate", "9600"}});
    const std::string image = bank.dir.file("image.bin");
    WriteFile(image, PatternImage(16384));
    const std::string report = bank.dir.file("report.json");
    ReportQueue reports;
    // The command runs on another thread so that this one can interrupt it. A future from
    // std::async waits in its destructor, so `reports` and `bank` stay alive for the task even if
    // an assertion returns early.
    std::future<Outcome> running = std::async(std::launch::async, [&] {
        return RunTool(reports, {"--ini", bank.WriteSettings(), "firmware", "load", "--ports",
                                 "COM1,COM2,COM3", image, "--report", report});
    });
    // Each printer has logged a received block 2, so all three loads are under way before the
    // interrupt.
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(bank.Logged(i, "<- block 2 (")) << ReadFile(bank.Log(i));
    }
    // The interrupt goes through the report queue that the command holds, not as a signal raised
    // in the process.
    reports.Interrupt(SIGINT);
    // 30 seconds bounds a hang; get() is called only once the result is ready.
    ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const Outcome result = running.get();
    // Every port ends as the command alone would: 128 + SIGINT.
    EXPECT_EQ(result.status, 130);
    const std::string json = ReadFile(report);
    for (const std::string port : {"COM1", "COM2", "COM3"}) {
        SCOPED_TRACE(port);
        EXPECT_NE(result.err.find("zelmor: " + port + ": Stop Send Data: interrupted\n"),
                  std::string::npos)
            << result.err;
        // Each port's line in the report shows the same end: not ok, cause interrupted, status
        // 130.
        EXPECT_NE(ReportLine(json, port).find("\"ok\": false"), std::string::npos) << json;
        EXPECT_NE(ReportLine(json, port).find("\"exit_cause\": \"interrupted\""), std::string::npos)
            << json;
        EXPECT_NE(ReportLine(json, port).find("\"exit_status\": 130"), std::string::npos) << json;
    }
}

// Standard output fails, with one port and then with two: no port may show as ok, and the report
// names standard output as the file that could not be written.
TEST_F(PortRunner, AStandardOutputThatFailsFailsEveryPortInTheReport) {
    bank.Start({{}, {}});
    const std::string report = bank.dir.file("report.json");
    for (const char* ports : {"COM1", "COM1,COM2"}) {
        SCOPED_TRACE(ports);
        ReportQueue reports;
        const Outcome result = RunTool(reports,
                                       {"--ini", bank.WriteSettings(), "settings", "receive",
                                        "--ports", ports, "--report", report},
                                       true);
        // Status 1 even though every printer answered: the failed write counts as the ports'
        // failure.
        EXPECT_EQ(result.status, 1) << result.err;
        const std::string json = ReadFile(report);
        EXPECT_EQ(json.find("\"ok\": true"), std::string::npos) << json;
        EXPECT_NE(json.find("\"message\": \"Can't Write File: standard output\""),
                  std::string::npos)
            << json;
    }
}

// Two devices whose paths give the same file tag run together when no file is named after the
// port, and are refused as one port given twice when a pattern would name their files.
TEST_F(PortRunner, DevicesWhoseFileNamesWouldClashRunTogetherWhereNoFileIsNamed) {
    bank.Start({{}, {}});
    // Tags alike: "/" and "_" both become "_" in a file name.
    std::filesystem::create_symlink(bank.Device(0), bank.dir.file("x_y"));
    std::filesystem::create_directory(bank.dir.file("x"));
    std::filesystem::create_symlink(bank.Device(1), bank.dir.file("x/y"));
    // The paths end in .../x_y and .../x/y, and once the tag turns each "/" into "_", both tags
    // end in x_y.
    const std::string ports = bank.dir.file("x_y") + "," + bank.dir.file("x/y");
    // Nothing is named after the ports, so the clash does not matter and the write ends with 0.
    const Outcome written = Run({"settings", "write", "--ports", ports});
    EXPECT_EQ(written.status, 0) << written.err;
    const Outcome files =
        Run({"settings", "receive", "--ports", ports, "-o", bank.dir.file("settings-{port}.txt")});
    // Each file option with a pattern is refused with usage status 2.
    EXPECT_EQ(files.status, 2);
    EXPECT_NE(files.err.find("a port is given twice"), std::string::npos) << files.err;
    const Outcome traces =
        Run({"settings", "write", "--ports", ports, "--trace", bank.dir.file("trace-{port}.txt")});
    EXPECT_EQ(traces.status, 2);
    EXPECT_NE(traces.err.find("a port is given twice"), std::string::npos) << traces.err;
}

// Lines of a trace: the bytes received as two hex digits each, those sent with a blank after each.
bool TraceLines(const std::string& trace) {
    // The whole trace must consist of such lines and nothing else; an empty line, or an empty
    // trace, matches too.
    return MatchesWhole(trace, "(([0-9a-f]{2})*\n|([0-9a-f]{2} )+\n)*");
}

// Counts overlapping occurrences, because each search starts one character past the last find:
// "aa" is found 3 times in "aaaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// With several ports each port's trace goes to its own file, whole lines of its own exchange
// only: the answer it received, the lines it sent. One port with a pattern is named too.
TEST_F(PortRunner, EachPortsTraceIsAFileOfItsOwn) {
    // Three printers, so that a trace file holding another port's lines would show up in the
    // counts below.
    bank.Start({{}, {}, {}});
    const std::string listing = bank.dir.file("listing.txt");
    WriteFile(listing, "281,00012\n");
    const std::string pattern = bank.dir.file("trace-{port}.txt");
    const Outcome sent = Run(
        {"settings", "send", listing, "--commit", "--ports", "COM1,COM2,COM3", "--trace", pattern});
    ASSERT_EQ(sent.status, 0) << sent.err;
    // "999,00000\r\n" received at the end of the answer; "281,00012\r\n" and the commit sent.
    const std::string answerEnd = "3939392c30303030300d0a\n";
    const std::string change = "32 38 31 2c 30 30 30 31 32 0d 0a \n";
    const std::string commit = "39 39 39 2c 30 30 30 30 30 0d 0a \n";
    for (const std::string port : {"COM1", "COM2", "COM3"}) {
        SCOPED_TRACE(port);
        const std::string trace = ReadFile(bank.dir.file("trace-" + port + ".txt"));
        // Each trace holds its own port's answer end, change and commit exactly once, and only
        // whole lines of the two forms.
        EXPECT_TRUE(TraceLines(trace)) << trace;
        EXPECT_EQ(Count(trace, answerEnd), 1u) << trace;
        EXPECT_EQ(Count(trace, change), 1u) << trace;
        EXPECT_EQ(Count(trace, commit), 1u) << trace;
    }
    // The pattern itself, with {port} left in, is never used as a file name.
    EXPECT_FALSE(std::filesystem::exists(pattern));

    // A single port given a pattern still has {port} filled in.
    const Outcome one = Run({"settings", "write", "-p", "COM2", "--trace", pattern});
    ASSERT_EQ(one.status, 0) << one.err;
    // The write run's trace is only the commit line it sent, and it replaces what the earlier run
    // left in the file.
    EXPECT_EQ(ReadFile(bank.dir.file("trace-COM2.txt")), commit);
    // The one JSON object of one port, its trace named after it all the same.
    const Outcome json =
        Run({"settings", "send", listing, "--json", "-p", "COM3", "--trace", pattern});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(Count(ReadFile(bank.dir.file("trace-COM3.txt")), answerEnd), 1u);
    EXPECT_EQ(Count(ReadFile(bank.dir.file("trace-COM3.txt")), commit), 0u);
    EXPECT_FALSE(std::filesystem::exists(pattern));
}

} // namespace

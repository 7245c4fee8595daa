// The runner's pieces without printers: lines of several ports kept whole, the terminal's rows,
// the table and the report.

#include "cli/PortSummary.h"

#include "cli/LaneOutput.h"
#include "cli/PortRunner.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>

using namespace zelmor::cli;
using zelmor::test::TempDir;
using zelmor::test::WriteFile;

namespace {

TEST(LaneOutput, LinesLeaveWholeWithTheirPort) {
    std::ostringstream shared;
    std::mutex lock;
    LaneOutput buffer(shared, lock, "COM2: ", LaneOutput::Mode::Prefixed);
    std::ostream out(&buffer);
    out << "half ";
    EXPECT_EQ(shared.str(), "") << "nothing before the line ends";
    out << "a line\nzelmor: a failure\n\r[##..] 1/2\r[####] 2/2\nlast";
    EXPECT_EQ(shared.str(), "COM2: half a line\nzelmor: COM2: a failure\nCOM2: [####] 2/2\n");
    buffer.Close();
    EXPECT_EQ(shared.str().substr(shared.str().size() - 11), "COM2: last\n");
}

// Two ports writing at the same time into one stream: every line arrives whole.
TEST(LaneOutput, TwoPortsAtOnceNeverMixWithinALine) {
    std::ostringstream shared;
    std::mutex lock;
    constexpr int kLines = 300;
    const auto write = [&](const std::string& port) {
        LaneOutput buffer(shared, lock, port + ": ", LaneOutput::Mode::Prefixed);
        std::ostream out(&buffer);
        for (int i = 0; i < kLines; ++i) {
            out << "line " << i << " of " << port << '\n';
        }
    };
    std::thread first(write, "COM1");
    std::thread second(write, "COM2");
    first.join();
    second.join();
    std::istringstream lines(shared.str());
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        const std::string port = line.substr(0, 4);
        EXPECT_TRUE(std::regex_match(line, std::regex(port + ": line [0-9]+ of " + port))) << line;
    }
    EXPECT_EQ(count, 2 * kLines);
}

TEST(LaneOutput, AHeldOutputKeepsItsLines) {
    std::ostringstream shared;
    std::mutex lock;
    LaneOutput buffer(shared, lock, "COM1: ", LaneOutput::Mode::Held);
    std::ostream out(&buffer);
    out << "015,00058\n281,00012\n";
    EXPECT_EQ(shared.str(), "");
    EXPECT_EQ(buffer.Lines(), (std::vector<std::string>{"015,00058", "281,00012"}));
}

PortResult Result(std::string port, bool ended, int status, EndCause cause, std::string message,
                  std::uint64_t done) {
    PortResult result;
    result.port = std::move(port);
    result.device = "/dev/pts/" + std::to_string(result.port.size());
    result.figures.started = true;
    result.figures.total = 1000;
    result.figures.done = done;
    result.figures.naks = 2;
    result.figures.ended = ended;
    result.figures.cause = cause;
    result.figures.message = std::move(message);
    result.seconds = 1.5;
    result.status = status;
    return result;
}

TEST(PortSummary, RowsTableAndReport) {
    const PortResult running = Result("COM1", false, 0, EndCause::Done, "", 500);
    EXPECT_EQ(ProgressRow(running, 6, 12),
              "COM1    /dev/pts/4    [###############...............] 500/1000 bytes  50%     "
              "333 B/s 0:02 left NAK 2");
    const PortResult failed = Result("/dev/ttyUSB1", true, 1, EndCause::Silent, "silent", 0);
    EXPECT_EQ(ProgressRow(failed, 12, 12), "/dev/ttyUSB1  /dev/pts/12   failed: silent");

    const PortResult done = Result("COM1", true, 0, EndCause::Done, "Finish Send Data", 1000);
    // Columns as wide as their widest cell, the figures to the right.
    EXPECT_EQ(SummaryTable({done, failed}),
              "PORT          DEVICE       RESULT  MESSAGE           BYTES  SECONDS\n"
              "COM1          /dev/pts/4   ok      Finish Send Data   1000     1.50\n"
              "/dev/ttyUSB1  /dev/pts/12  failed  silent                0     1.50\n");
    const PortResult quoted =
        Result("/dev/ttyUSB1", true, 1, EndCause::Silent, "say \"no\"\\\n\x01", 0);
    EXPECT_EQ(ReportJson({done, quoted}),
              "[\n"
              "  {\"port\": \"COM1\", \"device\": \"/dev/pts/4\", \"ok\": true, \"message\": "
              "\"Finish Send Data\", \"exit_cause\": \"done\", \"exit_status\": 0, \"bytes\": "
              "1000, \"seconds\": 1.50, \"naks\": 2},\n"
              "  {\"port\": \"/dev/ttyUSB1\", \"device\": \"/dev/pts/12\", \"ok\": false, "
              "\"message\": \"say \\\"no\\\"\\\\\\n\\u0001\", \"exit_cause\": \"silent\", "
              "\"exit_status\": 1, \"bytes\": 0, \"seconds\": 1.50, \"naks\": 2}\n"
              "]\n");
}

TEST(PortSummary, ARowFitsTheTerminal) {
    EXPECT_EQ(FitColumns("COM1  abc", 0), "COM1  abc");
    EXPECT_EQ(FitColumns("COM1  abc", 9), "COM1  abc");
    EXPECT_EQ(FitColumns("COM1  abc", 7), "COM1  a");
    // Characters, not bytes: a Japanese message is cut between two of its characters.
    EXPECT_EQ(FitColumns("COM1  送信が中断", 8), "COM1  送信");
}

TEST(PortSummary, PortsInFileNames) {
    EXPECT_EQ(PortFileTag("COM3"), "COM3");
    EXPECT_EQ(PortFileTag("/dev/ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(PortFileTag("/dev/serial/by-id/usb-a"), "serial_by-id_usb-a");
    EXPECT_EQ(PortFileTag("/tmp/x/pty"), "tmp_x_pty");
}

// On a terminal the rows are redrawn in place and the ports' messages wait until the rows are
// done, so that nothing cuts into them.
TEST(PortRunnerBoard, RowsAreRedrawnThenMessagesThenTheTable) {
    TempDir dir;
    const std::string settings = dir.file("ZelmorMaintenance.ini");
    WriteFile(settings, "[PortDevices]\nCOM1=/dev/a\nCOM2=/dev/b\n");
    ReportQueue reports;
    std::ostringstream out;
    std::ostringstream err;
    CommandContext context;
    context.settingsPath = settings;
    context.texts = &TextsFor(1);
    context.reports = &reports;
    context.out = &out;
    context.err = &err;
    PortRunOptions run{{"COM1", "COM2"}, {}, true, 0, false};
    const int status = RunOnPorts(
        context, PrinterOptions{}, run,
        [](const CommandContext& own, const PrinterOptions& options, const PortPlace& place) {
            EXPECT_TRUE(place.together);
            own.journal->Start(256);
            own.journal->Progress(256);
            if (options.connection.port == "COM2") {
                own.NoteCause(EndCause::Refused);
                return own.Fail("refused");
            }
            own.NoteMessage("done");
            *own.out << "done\n";
            return 0;
        });
    EXPECT_EQ(status, 1);
    const std::string text = out.str();
    const std::size_t redrawn = text.find("\x1b[2A");
    ASSERT_NE(redrawn, std::string::npos) << text;
    EXPECT_NE(text.find("\rCOM1  /dev/a  ok: done\x1b[K\n\rCOM2  /dev/b  failed: refused\x1b[K\n",
                        redrawn),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nCOM1: done\nPORT "), std::string::npos) << text;
    EXPECT_EQ(err.str(), "zelmor: COM2: refused\n");
}

} // namespace

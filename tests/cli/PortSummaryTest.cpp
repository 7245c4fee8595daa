// The runner's pieces without printers: lines of several ports kept whole, the terminal's rows,
// the table and the report.

#include "cli/PortSummary.h"

#include "cli/LaneOutput.h"
#include "cli/PortRunner.h"
#include "tests/support/Pattern.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace zelmor::cli;
using zelmor::Language;
using zelmor::test::TempDir;
using zelmor::test::WriteFile;

namespace {

// Bounds every wait in these tests, so a thread that never arrives fails the test rather than
// hanging it.
constexpr std::chrono::seconds kDeadline{10};

// Where a thread stops until the test lets it go on.
class Gate {
public:
    // On the stopped thread: waits here until Open.
    void Stop() {
        // Marks the gate reached and wakes WaitReached, then blocks on the same condition variable
        // until Open. Once open, the gate stays open, so a later Stop returns at once.
        std::unique_lock lock(m_lock);
        m_reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    // False if no thread reached Stop within kDeadline; the result is nodiscard so that callers
    // assert it.
    [[nodiscard]] bool WaitReached() {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, kDeadline, [this] { return m_reached; });
    }
    // The flag is set under the lock, so a thread in Stop cannot miss it between its check and its
    // wait.
    void Open() {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    // One condition variable serves both flags, so each change notifies every waiter and each
    // waiter checks its own flag.
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

// The shared stream of the ports' lines; it stops the first writer once `stopAfter` is out.
class StoppingStream final : public std::streambuf {
public:
    // No put area is ever set, so every character an ostream writes here reaches overflow or
    // xsputn, and the text can be checked after each one.
    explicit StoppingStream(std::string stopAfter) : m_stopAfter(std::move(stopAfter)) {}

    // Public, so that the test can wait for the stopped writer and then let it go on.
    Gate gate;

    [[nodiscard]] std::string Text() {
        std::lock_guard lock(m_lock);
        return m_text;
    }

protected:
    // A single character takes the same path as a run of them; not_eof reports success, even for
    // an eof passed in.
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char one = traits_type::to_char_type(c);
            xsputn(&one, 1);
        }
        return traits_type::not_eof(c);
    }
    // Appends one character at a time and checks after each one whether the text now ends with
    // m_stopAfter. Only the first match stops the writer, and it blocks in the gate after m_lock
    // is released, so the rest of its text arrives only after Open.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        for (std::streamsize i = 0; i < count; ++i) {
            bool stop = false;
            {
                std::lock_guard lock(m_lock);
                m_text += text[i];
                stop = !m_stopped && m_text.ends_with(m_stopAfter);
                m_stopped = m_stopped || stop;
            }
            if (stop) {
                gate.Stop();
            }
        }
        return count;
    }

private:
    const std::string m_stopAfter;
    std::mutex m_lock;
    std::string m_text; // guarded by m_lock
    // Set on the first match, so a later match of the same text does not stop a writer again.
    bool m_stopped = false;
};

// Prefixed mode holds a line until its newline. A line that starts with "zelmor: " gets the port
// after the program's name, and a line rewritten by carriage returns keeps only what follows its
// last one: of "\r[##..] 1/2\r[####] 2/2", only "[####] 2/2" comes out.
TEST(LaneOutput, LinesLeaveWholeWithTheirPort) {
    std::ostringstream shared;
    std::mutex lock;
    LaneOutput buffer(shared, lock, "COM2: ", LaneOutput::Mode::Prefixed);
    std::ostream out(&buffer);
    out << "half ";
    EXPECT_EQ(shared.str(), "") << "nothing before the line ends";
    out << "a line\nzelmor: a failure\n\r[##..] 1/2\r[####] 2/2\nlast";
    EXPECT_EQ(shared.str(), "COM2: half a line\nzelmor: COM2: a failure\nCOM2: [####] 2/2\n");
    // Close sends the unfinished "last" with a newline added; "COM2: last\n" is the final 11
    // characters.
    buffer.Close();
    EXPECT_EQ(shared.str().substr(shared.str().size() - 11), "COM2: last\n");
}

// Two ports writing at the same time into one stream: every line arrives whole.
TEST(LaneOutput, TwoPortsAtOnceNeverMixWithinALine) {
    std::ostringstream shared;
    std::mutex lock;
    constexpr int kLines = 300;
    // Each thread has a LaneOutput of its own; only the stream and the mutex are shared between
    // them.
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
        // Both port names are 4 characters long, so the first 4 characters of a line name the port
        // that the whole line must belong to.
        const std::string port = line.substr(0, 4);
        EXPECT_TRUE(zelmor::test::MatchesWhole(line, port + ": line [0-9]+ of " + port)) << line;
    }
    // Two times 300 lines: none lost and none split in two.
    EXPECT_EQ(count, 2 * kLines);
}

// Stopped in the middle of a line, a port still holds the shared stream: no other port's line
// can cut into it.
TEST(LaneOutput, APortHoldsTheSharedStreamUntilItsLineIsOut) {
    // The stream stops the port thread once "COM1: half" has reached it, halfway through the line.
    StoppingStream stream("COM1: half");
    std::ostream shared(&stream);
    std::mutex lock;
    std::thread port([&] {
        LaneOutput buffer(shared, lock, "COM1: ", LaneOutput::Mode::Prefixed);
        std::ostream out(&buffer);
        out << "half and whole\n";
    });
    ASSERT_TRUE(stream.gate.WaitReached());
    // If the test can take the lock here, the port wrote without holding it; the lock is released
    // at once so that the port can go on.
    const bool held = !lock.try_lock();
    if (!held) {
        lock.unlock();
    }
    stream.gate.Open();
    port.join();
    EXPECT_TRUE(held) << "the line was written without the shared stream's lock";
    EXPECT_EQ(stream.Text(), "COM1: half and whole\n");
}

TEST(LaneOutput, AHeldOutputKeepsItsLines) {
    std::ostringstream shared;
    std::mutex lock;
    // Held mode writes nothing to the shared stream and keeps the lines, without their newlines,
    // for Lines.
    LaneOutput buffer(shared, lock, "COM1: ", LaneOutput::Mode::Held);
    std::ostream out(&buffer);
    out << "015,00058\n281,00012\n";
    EXPECT_EQ(shared.str(), "");
    EXPECT_EQ(buffer.Lines(), (std::vector<std::string>{"015,00058", "281,00012"}));
}

// Builds a result with fixed figures: 1000 bytes in total, 2 NAKs and 1.5 seconds. The device is
// /dev/pts/ plus the length of the port's name, so COM1 gets /dev/pts/4 and /dev/ttyUSB1 gets
// /dev/pts/12.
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
    // The widths 6 and 12 are the port and device columns, each followed by two blanks, so "COM1"
    // is padded to 8 characters and "/dev/pts/4" to 14. Half the bytes fill 15 of the 30 bar
    // places; 500 bytes in 1.5 seconds give 333 B/s, and the 500 bytes left take 1.5 seconds at
    // that rate, shown as 0:02.
    EXPECT_EQ(ProgressRow(running, 6, 12),
              "COM1    /dev/pts/4    [###############...............] 500/1000 bytes  50%     "
              "333 B/s 0:02 left NAK 2");
    const PortResult failed = Result("/dev/ttyUSB1", true, 1, EndCause::Silent, "silent", 0);
    // An ended port shows its result and message in place of the bar.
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

// A cell of Japanese text takes one column a character, not one a byte.
TEST(PortSummary, ColumnsLineUpByCharacters) {
    const PortResult japanese = Result("COM1", true, 0, EndCause::Done, "送信が終了しました", 1000);
    const PortResult failed = Result("COM22", true, 1, EndCause::Silent, "silent", 0);
    // The MESSAGE column is 9 wide, the 9 characters of the Japanese message, so "MESSAGE" takes
    // its 7 characters plus 4 blanks.
    EXPECT_EQ(SummaryTable({japanese, failed}),
              "PORT   DEVICE      RESULT  MESSAGE    BYTES  SECONDS\n"
              "COM1   /dev/pts/4  ok      送信が終了しました   1000     1.50\n"
              "COM22  /dev/pts/5  failed  silent         0     1.50\n");
    // With a port width of 4, the two-character name gets 2 blanks to fill its width and 2 more
    // between the columns.
    EXPECT_EQ(ProgressRow(Result("送信", true, 1, EndCause::Silent, "x", 0), 4, 10),
              "送信    /dev/pts/6  failed: x");
}

TEST(PortSummary, ARowFitsTheTerminal) {
    // A width of 0 leaves the row whole, and so does a width equal to the row's length; a narrower
    // width cuts the row to that many characters.
    EXPECT_EQ(FitColumns("COM1  abc", 0), "COM1  abc");
    EXPECT_EQ(FitColumns("COM1  abc", 9), "COM1  abc");
    EXPECT_EQ(FitColumns("COM1  abc", 7), "COM1  a");
    // Characters, not bytes: a Japanese message is cut between two of its characters.
    EXPECT_EQ(FitColumns("COM1  送信が中断", 8), "COM1  送信");
}

// Stopped while it notes its progress or its end, a port's journal shows the drawing thread
// nothing until the change is whole: a bar never runs to a total of 0, a failed port never shows
// as ended well.
TEST(PortJournal, TheDrawingThreadWaitsForAPortsChangeToBeWhole) {
    // Each case names the point where the journal's hook holds the port thread, the change that
    // reaches that point, and what a snapshot must show once the change is done.
    struct Case {
        const char* point;
        std::function<void(PortJournal&)> change;
        std::function<void(const PortJournal::Figures&)> check;
    };
    const Case cases[] = {
        {"start", [](PortJournal& journal) { journal.Start(1000); },
         [](const PortJournal::Figures& figures) {
             EXPECT_TRUE(figures.started);
             EXPECT_EQ(figures.total, 1000u);
         }},
        {"progress", [](PortJournal& journal) { journal.Progress(600); },
         [](const PortJournal::Figures& figures) { EXPECT_EQ(figures.done, 600u); }},
        {"end", [](PortJournal& journal) { journal.End(false, 2.5); },
         [](const PortJournal::Figures& figures) {
             EXPECT_TRUE(figures.ended);
             EXPECT_EQ(figures.cause, EndCause::Failed);
             EXPECT_EQ(figures.seconds, 2.5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        Gate gate;
        // The journal calls this hook at named points within a change; the point that matches the
        // case holds the port thread there.
        PortJournal journal([&gate, &c](std::string_view point) {
            if (point == c.point) {
                gate.Stop();
            }
        });
        std::thread port([&journal, &c] { c.change(journal); });
        ASSERT_TRUE(gate.WaitReached());
        // Snapshot runs on a third thread; while the port is held midway through its change, the
        // snapshot must still be waiting after 500 ms.
        std::future<PortJournal::Figures> drawn =
            std::async(std::launch::async, [&journal] { return journal.Snapshot(); });
        // Half a second is ample for a snapshot that does not wait for the lock.
        const bool waited =
            drawn.wait_for(std::chrono::milliseconds(500)) == std::future_status::timeout;
        // Opened only after the wait has been measured; the snapshot then returns the whole
        // change, which check inspects.
        gate.Open();
        port.join();
        EXPECT_TRUE(waited) << "the snapshot did not wait for the port's change";
        c.check(drawn.get());
    }
}

TEST(PortSummary, PortsInFileNames) {
    // By these cases, a plain name stays as it is, /dev/ is dropped, a leading slash is dropped,
    // and every other slash becomes "_".
    EXPECT_EQ(PortFileTag("COM3"), "COM3");
    EXPECT_EQ(PortFileTag("/dev/ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(PortFileTag("/dev/serial/by-id/usb-a"), "serial_by-id_usb-a");
    EXPECT_EQ(PortFileTag("/tmp/x/pty"), "tmp_x_pty");
}

// Writes a settings file that maps COM1 to /dev/a and COM2 to /dev/b, and builds a context
// pointing at the caller's queue and streams, which must outlive it.
CommandContext ContextFor(const std::string& settings, ReportQueue& reports, std::ostream& out,
                          std::ostream& err) {
    WriteFile(settings, "[PortDevices]\nCOM1=/dev/a\nCOM2=/dev/b\n");
    CommandContext context;
    context.settingsPath = settings;
    context.texts = &TextsFor(Language::English);
    context.reports = &reports;
    context.out = &out;
    context.err = &err;
    return context;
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
    context.texts = &TextsFor(Language::English);
    context.reports = &reports;
    context.out = &out;
    context.err = &err;
    PortRunOptions run{{"COM1", "COM2"}, {}, true, 0, false};
    // The work runs once for each port, with a context of its own whose out and journal belong to
    // that port. COM2 notes Refused and fails; COM1 notes its message and writes a line.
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
    // One failed port makes the run's status 1.
    EXPECT_EQ(status, 1);
    const std::string text = out.str();
    // \x1b[2A moves the cursor up over the two rows so that they are drawn again in place; each
    // redrawn row ends with \x1b[K, which clears what an earlier, longer row left behind.
    const std::size_t redrawn = text.find("\x1b[2A");
    ASSERT_NE(redrawn, std::string::npos) << text;
    EXPECT_NE(text.find("\rCOM1  /dev/a  ok: done\x1b[K\n\rCOM2  /dev/b  failed: refused\x1b[K\n",
                        redrawn),
              std::string::npos)
        << text;
    // COM1's own line comes after the rows and right before the table's header.
    EXPECT_NE(text.find("\nCOM1: done\nPORT "), std::string::npos) << text;
    // Only the failure message goes to standard error, with the port after the program's name.
    EXPECT_EQ(err.str(), "zelmor: COM2: refused\n");
}

// Some terminals wrap at their last column, which would spoil the redraw: a row stops one short.
TEST(PortRunnerBoard, ARowStopsOneColumnShortOfTheTerminalsWidth) {
    TempDir dir;
    ReportQueue reports;
    std::ostringstream out;
    std::ostringstream err;
    const CommandContext context = ContextFor(dir.file("Z.ini"), reports, out, err);
    // A width of 16 cuts each row to 15 characters: "COM1  /dev/a  o" is 4 + 2 + 6 + 2 + 1.
    PortRunOptions run{{"COM1", "COM2"}, {}, true, 16, false};
    const int status =
        RunOnPorts(context, PrinterOptions{}, run,
                   [](const CommandContext& own, const PrinterOptions&, const PortPlace&) {
                       own.NoteMessage("done");
                       return 0;
                   });
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.str().find("\rCOM1  /dev/a  o\x1b[K\n\rCOM2  /dev/b  o\x1b[K\n"),
              std::string::npos)
        << out.str();
}

// A port whose work ended well although the interrupt came (its load had just finished) says so;
// only the ports that the interrupt stopped end with 128 + the signal.
TEST(PortRunnerBoard, APortThatFinishedBeforeTheInterruptEndsWell) {
    TempDir dir;
    ReportQueue reports;
    std::ostringstream out;
    std::ostringstream err;
    const CommandContext context = ContextFor(dir.file("Z.ini"), reports, out, err);
    PortRunOptions run{{"COM1", "COM2"}, {}, false, 0, false};
    std::future<int> status = std::async(std::launch::async, [&] {
        return RunOnPorts(
            context, PrinterOptions{}, run,
            [](const CommandContext& own, const PrinterOptions& options, const PortPlace&) {
                // Each port waits until the interrupt is seen or kDeadline passes. The signal is
                // checked before every wait, so an interrupt sent before a port starts waiting
                // ends its wait at once.
                const auto deadline = std::chrono::steady_clock::now() + kDeadline;
                while (own.reports->InterruptSignal() == 0 &&
                       std::chrono::steady_clock::now() < deadline) {
                    static_cast<void>(own.reports->WaitNext(deadline));
                }
                // COM1 ends well despite the interrupt; COM2 fails as interrupted.
                if (options.connection.port == "COM1") {
                    own.NoteMessage("finished");
                    return 0;
                }
                own.NoteCause(EndCause::Interrupted);
                return own.Fail("interrupted");
            });
    });
    // Sent without waiting for the ports to start; the check before each wait means the order of
    // the threads does not matter.
    reports.Interrupt(SIGINT);
    ASSERT_EQ(status.wait_for(kDeadline), std::future_status::ready);
    // The run takes 128 + SIGINT from the interrupted port, while the table still shows COM1 as
    // ok.
    EXPECT_EQ(status.get(), 128 + SIGINT);
    EXPECT_TRUE(zelmor::test::MatchesPart(out.str(), "\nCOM1 +/dev/a +ok +finished ")) << out.str();
    EXPECT_TRUE(zelmor::test::MatchesPart(out.str(), "\nCOM2 +/dev/b +failed +interrupted "))
        << out.str();
}

} // namespace

// The runner's hold on the ports' threads and on the settings file, without printers: one read
// of the file for every port, every thread stopped and joined on every way out, the command's
// clock for the times it reports.

#include "cli/PortRunner.h"
#include "link/Clock.h"
#include "tests/cli/FileWatch.h"
#include "tests/support/Pattern.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace zelmor::cli;
using zelmor::Language;
using zelmor::test::ReadFile;
using zelmor::test::TempDir;
using zelmor::test::WriteFile;

namespace {

constexpr std::chrono::seconds kDeadline{10};

struct Runner {
    TempDir dir;
    std::string settings = dir.file("ZelmorMaintenance.ini");
    ReportQueue reports;
    std::ostringstream out;
    std::ostringstream err;
    CommandContext context;

    // COM1 and COM2 name devices that do not exist, in the folder of the test.
    Runner() {
        WriteFile(settings, "[PortDevices]\nCOM1=" + dir.file("absent-a") +
                                "\nCOM2=" + dir.file("absent-b") + "\n");
        context.settingsPath = settings;
        context.texts = &TextsFor(Language::English);
        context.reports = &reports;
        context.out = &out;
        context.err = &err;
    }
};

int WriteSettings(const CommandContext& own, const PrinterOptions& options, const PortPlace&) {
    return RunSettingsWrite(own, options);
}

// Each port resolves its port and opens its device: the file is still opened once.
TEST(PortRunnerLanes, EveryPortReadsTheOneReadOfTheSettingsFile) {
    for (const std::vector<std::string>& ports :
         std::vector<std::vector<std::string>>{{"COM1"}, {"COM1", "COM2"}}) {
        Runner setup;
        zelmor::test::OpenCounter opens(setup.settings);
        const int status = RunOnPorts(setup.context, PrinterOptions{},
                                      PortRunOptions{ports, {}, false, 0, false}, WriteSettings);
        EXPECT_EQ(status, 1) << setup.err.str();
        EXPECT_EQ(opens.Take(), 1) << ports.size() << " ports";
        EXPECT_NE(setup.err.str().find("absent-a): no such device"), std::string::npos)
            << setup.err.str();
    }
}

// A file changed after the ports were checked does not reach the ports that start later: the
// device a port opens is the one that the check that no device is given twice saw.
TEST(PortRunnerLanes, APortOpensTheDeviceThatWasChecked) {
    Runner setup;
    PortRunOptions run{{"COM1", "COM2"}, {}, false, 0, false};
    bool changed = false;
    run.pause = [&](std::string_view point) {
        if (point == "started" && !changed) {
            changed = true;
            WriteFile(setup.settings, "[PortDevices]\nCOM1=" + setup.dir.file("absent-a") +
                                          "\nCOM2=" + setup.dir.file("absent-a") + "\n");
        }
    };
    EXPECT_EQ(RunOnPorts(setup.context, PrinterOptions{}, run, WriteSettings), 1);
    EXPECT_TRUE(changed);
    EXPECT_NE(setup.err.str().find("COM2 (" + setup.dir.file("absent-b") + "): no such device"),
              std::string::npos)
        << setup.err.str();
}

// A fault of the runner itself while a port runs (here: no thread for the next port) must not
// end the program with a thread left running: the running port is interrupted and joined, the
// command fails with the cause.
TEST(PortRunnerLanes, AFaultOfTheRunnerStopsAndJoinsThePortsThatRun) {
    Runner setup;
    PortRunOptions run{{"COM1", "COM2"}, {}, false, 0, false};
    run.pause = [](std::string_view point) {
        if (point == "started") {
            throw std::runtime_error("no thread for the next port");
        }
    };
    std::atomic<bool> firstStopped{false};
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> secondRan{false};
    const int status = RunOnPorts(
        setup.context, PrinterOptions{}, run,
        [&](const CommandContext& own, const PrinterOptions& options, const PortPlace&) {
            if (options.connection.port == "COM2") {
                secondRan = true;
                return 0;
            }
            const auto deadline = std::chrono::steady_clock::now() + kDeadline;
            while (!own.reports->Stopped() && std::chrono::steady_clock::now() < deadline) {
                static_cast<void>(own.reports->WaitNext(deadline));
            }
            firstStopped = own.reports->Stopped().load();
            firstEnded = true;
            return own.Fail("stopped");
        });
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(firstEnded);
    EXPECT_TRUE(firstStopped) << "the port ran until its own deadline";
    EXPECT_FALSE(secondRan);
    EXPECT_NE(setup.err.str().find("zelmor: no thread for the next port\n"), std::string::npos)
        << setup.err.str();
}

// A clock that each thread moves for itself, so that each port's time is its own however the
// ports' threads interleave.
class ThreadClock final : public zelmor::link::Clock {
public:
    [[nodiscard]] std::chrono::nanoseconds Now() const override {
        std::lock_guard lock(m_lock);
        const auto moved = m_moved.find(std::this_thread::get_id());
        return kOrigin + (moved == m_moved.end() ? std::chrono::nanoseconds{} : moved->second);
    }
    void Advance(std::chrono::nanoseconds step) {
        std::lock_guard lock(m_lock);
        m_moved[std::this_thread::get_id()] += step;
    }

private:
    static constexpr std::chrono::nanoseconds kOrigin = std::chrono::hours(1000);
    mutable std::mutex m_lock;
    std::map<std::thread::id, std::chrono::nanoseconds> m_moved; // guarded by m_lock
};

// The seconds in the report are the command's clock's, alone or together.
TEST(PortRunnerLanes, TheTimesComeFromTheCommandsClock) {
    struct Case {
        std::vector<std::string> ports;
        std::vector<std::string> rows; // patterns of the report's rows
    };
    const Case cases[] = {
        {{"COM1"}, {"\"port\": \"COM1\"[^\n]* \"seconds\": 3\\.00,"}},
        {{"COM1", "COM2"},
         {"\"port\": \"COM1\"[^\n]* \"seconds\": 3\\.00,",
          "\"port\": \"COM2\"[^\n]* \"seconds\": 5\\.00,"}},
    };
    for (const Case& c : cases) {
        Runner runner;
        const auto clock = std::make_shared<ThreadClock>();
        runner.context.clock = clock;
        const std::string report = runner.dir.file("report.json");
        PortRunOptions run{c.ports, report, false, 0, false};
        const int status = RunOnPorts(
            runner.context, PrinterOptions{}, run,
            [&](const CommandContext& own, const PrinterOptions& options, const PortPlace&) {
                clock->Advance(std::chrono::seconds(options.connection.port == "COM1" ? 3 : 5));
                own.NoteMessage("done");
                return 0;
            });
        EXPECT_EQ(status, 0) << runner.err.str();
        const std::string json = ReadFile(report);
        for (const std::string& row : c.rows) {
            EXPECT_TRUE(zelmor::test::MatchesPart(json, row)) << row << "\n" << json;
        }
    }
}

} // namespace

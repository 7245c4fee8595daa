// The parallel port against the simulated WinIo library: the printer's registers as the port
// drives them, with a hand-moved clock for the ten-second waits.

#include "link/ParallelPort.h"

#include "link/LinkFrame.h"
#include "sim/SettingsStore.h"
#include "tests/link/LinkTestSupport.h"
#include "tests/link/SimWinIo.h"
#include "tests/support/TempDir.h"

#include <future>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using zelmor::link::CParallelPort;
using zelmor::link::CWinIoLibrary;
using zelmor::test::ManualClock;
using zelmor::test::PauseRecorder;
using zelmor::test::SimWinIo;
using zelmor::test::TraceCapture;
using zelmor::winio::RegisterWrite;
using zelmor::winio::SimFaults;

namespace {

// Register addresses of LPT1, restated here on purpose.
constexpr std::uint16_t kData = 0x378;
constexpr std::uint16_t kControl = 0x37A;

// A port over the simulated library whose every pause lets one second pass.
struct PortRig {
    // The printer is reset before the port is built; clock and pauses are declared before port, so
    // they exist when the constructor body hands them over.
    explicit PortRig(SimFaults faults = {}, zelmor::sim::SimOptions options = {},
                     zelmor::comm::PortDevices devices = {}) {
        sim.Printer().Reset(options, faults);
        port = std::make_unique<CParallelPort>(CWinIoLibrary(SimWinIo::Folder()),
                                               std::move(devices), clock, pauses.Hook());
    }
    // Writes after the first `from` ones.
    std::vector<RegisterWrite> WritesFrom(std::size_t from) {
        auto all = sim.Printer().Writes();
        // std::min clamps from, so a mark past the end gives an empty vector instead of an
        // iterator beyond end.
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    std::chrono::nanoseconds Since(std::chrono::nanoseconds mark) const {
        // Simulated time since mark, as moved by the pauses.
        return clock->Now() - mark;
    }

    SimWinIo sim;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    PauseRecorder pauses{clock, 1s};
    std::unique_ptr<CParallelPort> port;
};

TEST(ParallelPortOpen, ANameOutsideLpt1To3FailsWithoutInitializing) {
    // Only "LPT" in upper case followed by 1, 2 or 3 is accepted; lower case, other digits, a
    // prefix or a missing digit are refused before the library is touched or any pause is taken.
    for (const char* name : {"LPT0", "LPT4", "LPTX", "LPT", "lpt1", "Lpt2", "COM1", "", "XLPT1"}) {
        SCOPED_TRACE(name);
        PortRig rig;
        EXPECT_EQ(rig.port->Open(name), CParallelPort::kOpenFailed);
        EXPECT_FALSE(rig.port->IsOpen());
        EXPECT_EQ(rig.sim.Printer().InitializeCalls(), 0);
        EXPECT_TRUE(rig.pauses.Requested().empty()) << "no settling wait for a bad name";
    }
}

TEST(ParallelPortOpen, TheFourthCharacterChoosesTheBaseAndTheMappedDevice) {
    struct Case {
        const char* name;
        std::uint16_t base;
        const char* device;
    };
    const Case cases[] = {
        {"LPT1", 0x378, "/dev/parport0"},
        {"LPT2", 0x278, "/dev/parport5"}, // mapped in the settings file
        {"LPT3", 0x3BC, "/dev/parport2"},
        {"LPT1 ", 0x378, "/dev/parport0"},
    };
    // Each case maps LPT2 to /dev/parport5 through the devices, while LPT1 and LPT3 keep their
    // defaults; the trailing space in "LPT1 " changes nothing since the fourth character decides.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zelmor::comm::PortDevices devices;
        devices.Set("LPT2", "/dev/parport5");
        PortRig rig({}, {}, devices);
        // The open's result is ignored; only the base and device handed to the library are
        // checked.
        static_cast<void>(rig.port->Open(c.name));
        EXPECT_EQ(rig.sim.Printer().InitializeCalls(), 1);
        EXPECT_EQ(rig.sim.Printer().SelectedBase(), c.base);
        EXPECT_EQ(rig.sim.Printer().SelectedDevice(), c.device);
    }
}

TEST(ParallelPortOpen, WaitsThenInitializesAndReleasesTheAutoFeedLine) {
    // The control register as the last user left it: auto-feed on, select-in and initialise.
    PortRig rig(SimFaults{.controlAtStart = 0x0E});
    std::vector<int> initializeCallsAtPause;
    // The port from the rig's constructor is replaced unopened by one whose pause hook checks the
    // 100 ms settling time and notes how often the library was initialized so far.
    rig.port = std::make_unique<CParallelPort>(
        CWinIoLibrary(SimWinIo::Folder()), zelmor::comm::PortDevices{}, rig.clock,
        [&](std::chrono::nanoseconds requested) {
            EXPECT_EQ(requested, 100ms);
            initializeCallsAtPause.push_back(rig.sim.Printer().InitializeCalls());
        });
    ASSERT_EQ(rig.port->Open("LPT1"), CParallelPort::kOpenOk);
    EXPECT_EQ(initializeCallsAtPause, std::vector<int>{0}) << "one wait, before InitializeWinIo";
    EXPECT_EQ(rig.port->BaseAddress(), 0x378);
    const std::vector<RegisterWrite> expected{{kControl, 0x0C}};
    // Clearing bit 1 of 0x0E gives 0x0C, the only register write of the open.
    EXPECT_EQ(rig.sim.Printer().Writes(), expected) << "control read back with bit 1 clear";
}

TEST(ParallelPortOpen, ASecondOpenFailsAndDestructionShutsDownOnce) {
    {
        PortRig rig;
        ASSERT_EQ(rig.port->Open("LPT1"), CParallelPort::kOpenOk);
        // A second open on an open port fails without initializing again.
        EXPECT_EQ(rig.port->Open("LPT1"), CParallelPort::kOpenFailed);
        EXPECT_EQ(rig.sim.Printer().InitializeCalls(), 1);
        rig.port.reset();
        EXPECT_EQ(rig.sim.Printer().ShutdownCalls(), 1);
    }
    // When the library refuses to initialize, the trace names the port, its base in hex without a
    // prefix and its device, then adds the library's own cause.
    PortRig refused(SimFaults{.refuseInitialize = true});
    TraceCapture trace;
    EXPECT_EQ(refused.port->Open("LPT1"), CParallelPort::kOpenFailed);
    EXPECT_NE(trace.Text().find("LPT1 at 378 (/dev/parport0) could not be claimed: "),
              std::string::npos)
        << trace.Text();
    EXPECT_NE(trace.Text().find("LPT1 (378) only"), std::string::npos) << "the library's cause";
    refused.port.reset();
    EXPECT_EQ(refused.sim.Printer().ShutdownCalls(), 0) << "nothing to shut down";
}

TEST(ParallelPortOpen, AMissingOrIncompleteLibraryFailsWithItsCause) {
    zelmor::test::TempDir empty;
    struct Case {
        std::filesystem::path folder;
        const char* cause;
    };
    // Three ways the library can be unusable: no library in the folder, a relative folder, and a
    // library without SetPortVal; each is already incomplete before the open.
    const Case cases[] = {
        {empty.path(), "the WinIo library was not loaded"},
        {"relative/folder", "only by absolute path"},
        {std::filesystem::path(ZELMOR_WINIO_INCOMPLETE).parent_path(), "lacks SetPortVal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        CWinIoLibrary library(c.folder);
        EXPECT_FALSE(library.IsComplete());
        CParallelPort port(std::move(library));
        TraceCapture trace;
        EXPECT_EQ(port.Open("LPT1"), CParallelPort::kOpenFailed);
        EXPECT_NE(trace.Text().find(c.cause), std::string::npos) << trace.Text();
    }
}

TEST(ParallelPortWrite, ThreeBytesToAPrinterNeverBusyGiveThreeStrobePulses) {
    PortRig rig;
    ASSERT_EQ(rig.port->Open("LPT1"), CParallelPort::kOpenOk);
    // The mark skips the open's writes so only the bytes' writes are compared.
    const std::size_t mark = rig.sim.Printer().Writes().size();
    const std::uint8_t bytes[] = {0x41, 0x00, 0xFF};
    std::size_t written = 0;
    ASSERT_TRUE(rig.port->Write(bytes, 3, written));
    EXPECT_EQ(written, 3u);
    std::vector<RegisterWrite> expected;
    // Every byte takes four register writes, so three bytes give twelve.
    for (const std::uint8_t byte : bytes) {
        // Select-in and initialise; the byte; strobe on as read back; strobe off.
        expected.insert(expected.end(),
                        {{kControl, 0x0C}, {kData, byte}, {kControl, 0x0D}, {kControl, 0x0C}});
    }
    EXPECT_EQ(rig.WritesFrom(mark), expected);
    EXPECT_EQ(rig.sim.Printer().Received(), std::vector<std::uint8_t>(bytes, bytes + 3));
    // Never busy means no poll waits, so the one pause is the open's.
    EXPECT_TRUE(rig.pauses.Requested().size() == 1) << "only the open's wait";
}

TEST(ParallelPortWrite, APrinterThatStaysBusyFailsAfterTenSeconds) {
    PortRig rig(SimFaults{.staysBusy = true});
    ASSERT_EQ(rig.port->Open("LPT1"), CParallelPort::kOpenOk);
    const std::size_t mark = rig.sim.Printer().Writes().size();
    const auto start = rig.clock->Now();
    const std::uint8_t bytes[] = {1, 2, 3};
    std::size_t written = 99;
    // written starts at 99 to show a failed write resets it to 0.
    EXPECT_FALSE(rig.port->Write(bytes, 3, written));
    EXPECT_EQ(written, 0u);
    // With one second per pause, the failure comes past ten seconds and at most one extra second
    // later.
    EXPECT_GT(rig.Since(start), 10s);
    EXPECT_LE(rig.Since(start), 11s) << "one second per unsuccessful poll";
    EXPECT_TRUE(rig.WritesFrom(mark).empty()) << "nothing strobed while busy";
    EXPECT_GE(rig.sim.Printer().StatusReads(), 11u);
}

TEST(ParallelPortWrite, EachByteWaitsItsOwnTenSeconds) {
    // Busy for eight polls after every strobe: about eight seconds a byte, 16 in all.
    PortRig rig(SimFaults{.busyPolls = 8});
    ASSERT_EQ(rig.port->Open("LPT1"), CParallelPort::kOpenOk);
    const auto start = rig.clock->Now();
    const std::uint8_t bytes[] = {'a', 'b', 'c'};
    std::size_t written = 0;
    // The write succeeds although the total passes ten seconds, so the limit applies to each byte
    // and not to the whole call.
    EXPECT_TRUE(rig.port->Write(bytes, 3, written));
    EXPECT_EQ(written, 3u);
    EXPECT_GT(rig.Since(start), 10s);
    EXPECT_EQ(rig.sim.Printer().Received(), std::vector<std::uint8_t>({'a', 'b', 'c'}));
}

TEST(ParallelPortRead, OfferedBytesAreReadWithTheDataLinesAsInput) {
    PortRig rig;
    ASSERT_EQ(rig.port->Open("LPT1"), CParallelPort::kOpenOk);
    // Writing the request makes the simulated printer offer the first answer line of a default
    // settings store.
    const std::uint8_t request[] = {'0', ',', '0', '\r', '\n'};
    std::size_t written = 0;
    ASSERT_TRUE(rig.port->Write(request, sizeof request, written));
    const std::string firstLine = zelmor::sim::SettingsStore().AnswerLines().front();
    // The mark leaves out the request's writes, so only the read's writes are counted.
    const std::size_t mark = rig.sim.Printer().Writes().size();
    std::vector<std::uint8_t> buffer(firstLine.size());
    std::size_t got = 0;
    ASSERT_TRUE(rig.port->Read(buffer.data(), buffer.size(), got));
    EXPECT_EQ(got, firstLine.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), firstLine);
    // Per byte: data lines as input, the PC's acknowledge on, then off again.
    const std::vector<RegisterWrite> perByte{{kControl, 0x2C}, {kControl, 0x2E}, {kControl, 0x2C}};
    const std::vector<RegisterWrite> writes = rig.WritesFrom(mark);
    // Three writes per byte: an eleven-byte line would give 33.
    ASSERT_EQ(writes.size(), perByte.size() * firstLine.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        // i % 3 picks the write's place in the per-byte pattern.
        EXPECT_EQ(writes[i], perByte[i % perByte.size()]) << "write " << i;
    }
}

// Runs `read` on its own thread; a read that does not end within the deadline is cancelled,
// so a broken wait fails the test instead of hanging it.
template <typename Read>
bool EndsWithin(CParallelPort& port, Read read, std::chrono::seconds deadline = 10s) {
    // The future of std::async is kept so the thread can be awaited; after a cancel, done.wait()
    // lets the read finish before the port is used again.
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(deadline) == std::future_status::ready) {
        return true;
    }
    port.CancelIo();
    done.wait();
    return false;
}

TEST(ParallelPortRead, AByteWhoseAckNeverComesBackFailsTheRead) {
    // The loader's NAK is offered at once; the printer never sees the acknowledge.
    PortRig rig(SimFaults{.neverAcknowledges = true, .loaderMode = true});
    ASSERT_EQ(rig.port->Open("LPT1"), CParallelPort::kOpenOk);
    const auto start = rig.clock->Now();
    std::uint8_t byte = 0;
    std::size_t got = 99;
    bool result = true;
    // Without a deadline on the acknowledge wait, the read would only end through EndsWithin's
    // cancel and this assertion would fail.
    ASSERT_TRUE(EndsWithin(*rig.port, [&] { result = rig.port->Read(&byte, 1, got); }))
        << "the byte wait must have a deadline of its own";
    EXPECT_FALSE(result);
    EXPECT_EQ(got, 0u);
    EXPECT_GT(rig.Since(start), 10s);
    EXPECT_EQ(byte, 0x15) << "stored, but not counted";
    EXPECT_EQ(rig.sim.Printer().Writes().back(), (RegisterWrite{kControl, 0x2C}))
        << "the acknowledge is released after the failed handshake";
}

TEST(ParallelPortRead, ASilentPrinterFailsTheReadAfterTenSeconds) {
    PortRig rig;
    ASSERT_EQ(rig.port->Open("LPT1"), CParallelPort::kOpenOk);
    const auto start = rig.clock->Now();
    std::uint8_t byte = 0;
    std::size_t got = 99;
    // A printer that offers nothing: the read fails with got reset from 99 to 0 after more than
    // ten and at most eleven simulated seconds.
    EXPECT_FALSE(rig.port->Read(&byte, 1, got));
    EXPECT_EQ(got, 0u);
    EXPECT_GT(rig.Since(start), 10s);
    EXPECT_LE(rig.Since(start), 11s);
}

TEST(ParallelPortRead, CancelIoEndsAWaitWithoutItsDeadline) {
    auto clock = std::make_shared<ManualClock>();
    PauseRecorder pauses(clock, 0s); // the clock never moves: only the cancel can end the wait
    SimWinIo sim;
    sim.Printer().Reset({}, SimFaults{.staysBusy = true});
    CParallelPort port(CWinIoLibrary(SimWinIo::Folder()), {}, clock, pauses.Hook());
    ASSERT_EQ(port.Open("LPT1"), CParallelPort::kOpenOk);
    // Clearing the open's pause makes the first recorded pause the writer's first poll of the busy
    // printer.
    pauses.Clear();
    std::promise<bool> result;
    // The write runs on its own thread because only a call from outside, CancelIo, can end it.
    std::thread writer([&] {
        const std::uint8_t byte = 1;
        std::size_t written = 0;
        result.set_value(port.Write(&byte, 1, written));
    });
    // Wait until the writer is polling a busy printer.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Spins on real time for up to ten seconds until the writer is polling.
    while (pauses.Requested().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(pauses.Requested().empty());
    port.CancelIo();
    auto done = result.get_future();
    const bool ended = done.wait_for(10s) == std::future_status::ready;
    if (!ended) {
        clock->Advance(20s); // lets the broken wait end on its deadline, so the test ends
    }
    // Joined before the assertions, since a failing ASSERT returns and the thread must not outlive
    // port and result.
    writer.join();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(done.get());
    // A Read after the cancel must also fail; with the clock frozen it can only return if it does
    // not wait.
    std::uint8_t byte = 0;
    std::size_t got = 0;
    EXPECT_FALSE(port.Read(&byte, 1, got)) << "a cancelled port stays cancelled";
}

} // namespace

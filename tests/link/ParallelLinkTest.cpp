// The link on LPT1 over the simulated WinIo library: the virtual printer's engine behind the
// parallel port's registers, end to end.

#include "link/LinkFrame.h"
#include "link/LinkMessages.h"
#include "link/ParallelPort.h"
#include "sim/SettingsStore.h"
#include "tests/link/LinkTestSupport.h"
#include "tests/link/SimWinIo.h"
#include "tests/support/TempDir.h"

#include <future>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using zelmor::link::CLink;
using zelmor::link::CParallelPort;
using zelmor::link::CWinIoLibrary;
using zelmor::link::LinkState;
using zelmor::link::PortKind;
using zelmor::test::FakeCommDriver;
using zelmor::test::ManualClock;
using zelmor::test::PauseRecorder;
using zelmor::test::RecordingOwner;
using zelmor::test::SimWinIo;
using zelmor::test::TraceCapture;
using zelmor::winio::SimFaults;

namespace {

// Message numbers and protocol bytes restated on purpose.
constexpr unsigned kFwReply = 1045;
constexpr unsigned kFwBlockSent = 1046;
constexpr unsigned kFwLinkError = 1048;
constexpr unsigned kSendComplete = 1065;
constexpr unsigned kSendFailed = 1066;
constexpr unsigned kReceiveFailed = 1076;
constexpr std::uintptr_t kNak = 0x15;
constexpr std::uintptr_t kAck = 0x06;

zelmor::sim::SimOptions Silent() {
    zelmor::sim::SimOptions options;
    options.silent = true;
    return options;
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// An XMODEM checksum block.
std::string Block(std::uint8_t number, const std::string& data) {
    // The block is the 0x01 header, the block number and its complement 0xFF - number (block 3
    // gives 0xFC), then the data and a one-byte sum that the cast keeps modulo 256.
    std::string block{'\x01', static_cast<char>(number), static_cast<char>(0xFF - number)};
    std::uint8_t sum = 0;
    for (const char c : data) {
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    }
    return block + data + static_cast<char>(sum);
}

// Start must run before any helper, since link stays null until then; the owner records the link's
// reports and lines, and the helpers wait on those counts rather than on time.
class ParallelLink : public ::testing::Test {
protected:
    // Opens LPT1 on a fresh simulated printer; the link's and the port's waits use `clock`
    // (the steady clock when null) and `pause`.
    void Start(SimFaults faults = {}, zelmor::sim::SimOptions options = {},
               std::shared_ptr<const zelmor::link::Clock> clock = nullptr,
               CParallelPort::Pause pause = {}) {
        // The printer is reset before the port is built, so the faults and options already hold
        // during the open.
        sim.Printer().Reset(options, faults);
        auto port = std::make_unique<CParallelPort>(CWinIoLibrary(SimWinIo::Folder()),
                                                    zelmor::comm::PortDevices{}, clock, pause);
        link = std::make_unique<CLink>(std::make_unique<FakeCommDriver>(), std::move(port), clock);
        link->SetOwner(&owner);
        // The handler runs for each received line; the one that starts with "999," ends the
        // reception from inside the handler and fulfils lastLine, which ReceiveSettings waits on.
        owner.SetLineHandler([this](const std::string& line) {
            if (line.rfind("999,", 0) == 0) {
                EXPECT_EQ(link->StopReceive(), 0);
                lastLine.set_value();
            }
        });
        // The kind is set before OpenParallel, whose result must be 1.
        link->SetPortKind(PortKind::Parallel);
        ASSERT_EQ(link->OpenParallel("LPT1"), 1);
        EXPECT_EQ(link->GetPortKind(), PortKind::Parallel);
    }
    void TearDown() override {
        if (link) {
            link->Stop();
        }
    }

    std::vector<std::string> ReceiveSettings() {
        // A fresh promise each time, since a promise can be fulfilled only once; clearing the
        // owner first keeps lines from an earlier reception out of the result.
        owner.Clear();
        lastLine = std::promise<void>();
        auto done = lastLine.get_future();
        EXPECT_EQ(link->StartReceive(), 0);
        // An empty result after 20 seconds without the 999 line makes the caller's comparison fail
        // instead of hanging the test.
        if (done.wait_for(20s) != std::future_status::ready) {
            return {};
        }
        return owner.Lines();
    }

    // Queues the frames and waits until the link is idle again after them.
    void SendLines(const std::vector<std::string>& lines) {
        owner.Clear();
        for (const std::string& line : lines) {
            const auto frame = zelmor::link::MakeLinkFrame(line);
            ASSERT_EQ(link->QueueFrame(frame.data(), frame.size()), 0);
        }
        // Waiting for one completion first means Idle is checked only after at least one frame has
        // gone out.
        ASSERT_TRUE(owner.WaitFor(kSendComplete));
        for (;;) {
            // The count is taken before the state is read: if a completion arrives in between,
            // waiting for ended + 1 returns at once instead of missing it.
            const std::size_t ended = owner.Count(kSendComplete);
            if (link->GetState() == LinkState::Idle) {
                break;
            }
            ASSERT_TRUE(owner.WaitFor(kSendComplete, ended + 1));
        }
        EXPECT_EQ(owner.Count(kSendFailed), 0u);
    }

    // Hands `frame` to the link and returns the printer's answer to it.
    std::uintptr_t Exchange(const std::string& payload, std::size_t step) {
        const auto frame = zelmor::link::MakeLinkFrame(payload);
        EXPECT_EQ(link->SendFirmwareFrame(frame.data(), frame.size()), 0);
        EXPECT_TRUE(owner.WaitFor(kFwBlockSent, step));
        EXPECT_EQ(link->AwaitReply(), 0);
        EXPECT_TRUE(owner.WaitFor(kFwReply, step + 1));
        // The printer's answer byte is the wParam of the newest report, the reply just awaited.
        return owner.Reports().back().wParam;
    }

    SimWinIo sim;
    RecordingOwner owner;
    std::promise<void> lastLine;
    // Declared last, so destroyed first: the link ends before the owner it reports to and the
    // simulated library it drives.
    std::unique_ptr<CLink> link;
};

TEST(ParallelLinkOpen, WithoutTheLibrarySerialStillOpensAndParallelFails) {
    zelmor::test::TempDir noLibrary;
    auto serialDriver = std::make_unique<FakeCommDriver>();
    CLink serial(std::move(serialDriver),
                 std::make_unique<CParallelPort>(CWinIoLibrary(noLibrary.path())));
    EXPECT_EQ(serial.OpenSerial("COM1"), 1);
    EXPECT_EQ(serial.GetPortKind(), PortKind::Serial);
    serial.Stop();

    // Captured before the parallel open so the open's message about the missing library lands in
    // trace.
    TraceCapture trace;
    CLink parallel(std::make_unique<FakeCommDriver>(),
                   std::make_unique<CParallelPort>(CWinIoLibrary(noLibrary.path())));
    parallel.SetPortKind(PortKind::Parallel);
    EXPECT_EQ(parallel.OpenParallel("LPT1"), 0);
    // A failed parallel open leaves no port kind, a closed link and a suspended worker.
    EXPECT_EQ(parallel.GetPortKind(), PortKind::None);
    EXPECT_EQ(parallel.GetState(), LinkState::Closed);
    EXPECT_EQ(parallel.GetRunState(), CLink::RunState::Suspended);
    EXPECT_NE(trace.Text().find("the WinIo library was not loaded"), std::string::npos)
        << trace.Text();
    parallel.Stop();
}

TEST_F(ParallelLink, StartFirmwareListensAtOnceWithoutSendingTheStartCommand) {
    // In loader mode the printer offers its NAK at once, so the first reply can arrive without any
    // bytes sent.
    Start(SimFaults{.loaderMode = true});
    const auto start = zelmor::link::MakeLinkFrame("1\r\n");
    ASSERT_EQ(link->StartFirmware(start.data(), start.size()), 0);
    EXPECT_TRUE(link->IsFirstReplyPending());
    ASSERT_TRUE(owner.WaitFor(kFwReply));
    EXPECT_EQ(owner.Reports().front().message, kFwReply) << "nothing was sent before";
    EXPECT_EQ(owner.Reports().front().wParam, kNak);
    EXPECT_TRUE(sim.Printer().Received().empty()) << "no start command on a parallel link";
}

TEST_F(ParallelLink, EverySettingLineUpTo999Arrives) {
    Start();
    // Receiving writes the request "0,0\r\n" to the printer and collects lines up to the 999 line,
    // which must equal every answer line of a default settings store.
    const std::vector<std::string> lines = ReceiveSettings();
    EXPECT_EQ(lines, zelmor::sim::SettingsStore().AnswerLines());
    EXPECT_EQ(Text(sim.Printer().Received()), "0,0\r\n");
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    EXPECT_EQ(owner.Count(kReceiveFailed), 0u);
}

TEST_F(ParallelLink, ASentSettingIsStoredByTheCommitAndReadBack) {
    Start();
    const std::vector<std::string> before = ReceiveSettings();
    ASSERT_GT(before.size(), 2u);
    // The first three characters of a line are its setting number; a line such as "001,00001\r\n"
    // would become "001,00007\r\n".
    const int number = std::stoi(before[1].substr(0, 3));
    const std::string changed = before[1].substr(0, 3) + ",00007\r\n";
    // Guards against a setting already at 7, where the send would prove nothing.
    ASSERT_NE(before[1], changed);
    SendLines({changed, "999,00000\r\n"});
    EXPECT_EQ(sim.Printer().Setting(number), 7);
    const std::vector<std::string> after = ReceiveSettings();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[1], changed);
}

TEST_F(ParallelLink, AFirmwareImageIsLoadedBlockByBlock) {
    Start(SimFaults{.loaderMode = true});
    const auto start = zelmor::link::MakeLinkFrame("1\r\n");
    ASSERT_EQ(link->StartFirmware(start.data(), start.size()), 0);
    ASSERT_TRUE(owner.WaitFor(kFwReply));
    ASSERT_EQ(owner.Reports().back().wParam, kNak);

    std::string image;
    // Three 128-byte blocks whose bytes are n * 37 + i, at most 3 * 37 + 127 = 238, so no byte
    // wraps; the image is their concatenation.
    for (std::uint8_t n = 1; n <= 3; ++n) {
        std::string data(128, '\0');
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<char>(n * 37 + i);
        }
        image += data;
        // While the first reply is pending the worker listens again by itself; the frame
        // handed over then must not wait for that listen to time out.
        EXPECT_EQ(Exchange(Block(n, data), n), kAck) << "block " << int(n);
    }
    EXPECT_EQ(Exchange("\x04", 4), kAck) << "EOT";
    EXPECT_EQ(link->RequestFirmwareStop(), 0);
    EXPECT_EQ(Text(sim.Printer().LastImage()), image);
    EXPECT_EQ(owner.Count(kFwLinkError), 0u);
}

TEST_F(ParallelLink, APrinterThatStaysBusyFailsTheSendAfterTenSeconds) {
    // Each pause moves the hand-moved clock one second, so the ten-second limit passes without
    // real waiting.
    auto clock = std::make_shared<ManualClock>();
    PauseRecorder pauses(clock, 1s);
    Start(SimFaults{.staysBusy = true}, {}, clock, pauses.Hook());
    const auto frame = zelmor::link::MakeLinkFrame("001,00001\r\n");
    const auto started = clock->Now();
    ASSERT_EQ(link->QueueFrame(frame.data(), frame.size()), 0);
    ASSERT_TRUE(owner.WaitFor(kSendFailed));
    EXPECT_GT(clock->Now() - started, 10s);
    EXPECT_EQ(link->GetState(), LinkState::Idle);
}

TEST_F(ParallelLink, ASilentPrinterFailsTheReceptionAsAFailedRead) {
    auto clock = std::make_shared<ManualClock>();
    PauseRecorder pauses(clock, 1s);
    Start(SimFaults{}, Silent(), clock, pauses.Hook());
    EXPECT_EQ(link->StartReceive(), 0);
    ASSERT_TRUE(owner.WaitFor(kReceiveFailed));
    EXPECT_EQ(owner.Reports().back().wParam, 1u) << "the read failed after ten seconds";
    EXPECT_TRUE(owner.Lines().empty());
}

// Waits until the port has paused `count` more times: the worker is polling the printer.
bool WaitForPolls(const PauseRecorder& pauses, std::size_t count) {
    // Spins on the real steady clock for up to ten seconds. It compares the total number of
    // recorded pauses with count, so callers add the pauses seen so far.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pauses.Requested().size() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST(ParallelLinkStop, StopEndsAWaitThatHasNoDeadlineLeftToRunOut) {
    // Each case blocks the worker in a wait that only Stop can end: a firmware listen on a silent
    // printer, or a queued write to a printer that stays busy.
    struct Case {
        const char* what;
        SimFaults faults;
        bool silent;
    };
    const Case cases[] = {
        {"listening to a silent printer", SimFaults{}, true},
        {"writing to a printer that stays busy", SimFaults{.staysBusy = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimWinIo sim;
        zelmor::sim::SimOptions options;
        options.silent = c.silent;
        sim.Printer().Reset(options, c.faults);
        // The clock never moves: only the stop request can end the worker's wait.
        auto clock = std::make_shared<ManualClock>();
        PauseRecorder pauses(clock, 0s);
        RecordingOwner owner;
        CLink link(std::make_unique<FakeCommDriver>(),
                   std::make_unique<CParallelPort>(CWinIoLibrary(SimWinIo::Folder()),
                                                   zelmor::comm::PortDevices{}, clock,
                                                   pauses.Hook()),
                   clock);
        link.SetOwner(&owner);
        link.SetPortKind(PortKind::Parallel);
        ASSERT_EQ(link.OpenParallel("LPT1"), 1);
        const auto frame = zelmor::link::MakeLinkFrame("1\r\n");
        if (c.silent) {
            ASSERT_EQ(link.StartFirmware(frame.data(), frame.size()), 0);
        } else {
            ASSERT_EQ(link.QueueFrame(frame.data(), frame.size()), 0);
        }
        ASSERT_TRUE(WaitForPolls(pauses, 3)) << "the worker waits for the printer";
        // Stop runs on another thread so a Stop that never returns is caught by the ten-second
        // wait instead of hanging the test.
        auto stopped = std::async(std::launch::async, [&link] { link.Stop(); });
        const bool ended = stopped.wait_for(10s) == std::future_status::ready;
        if (!ended) {
            clock->Advance(20s); // lets a broken wait end, so the test does
        }
        // The async Stop must finish before link, owner and sim leave scope at the end of the
        // iteration.
        stopped.wait();
        EXPECT_TRUE(ended);
        EXPECT_EQ(owner.Count(kFwLinkError), 0u) << "a stopping link reports no failure";
    }
}

TEST_F(ParallelLink, AFrameHandedOverWhileTheWorkerListensEndsTheListen) {
    // The port's clock never moves: a listen that is not given up waits for ever.
    auto clock = std::make_shared<ManualClock>();
    PauseRecorder pauses(clock, 0s);
    Start(SimFaults{.loaderMode = true}, {}, clock, pauses.Hook());
    const auto start = zelmor::link::MakeLinkFrame("1\r\n");
    ASSERT_EQ(link->StartFirmware(start.data(), start.size()), 0);
    ASSERT_TRUE(owner.WaitFor(kFwReply));
    ASSERT_EQ(owner.Reports().back().wParam, kNak);
    // The first reply is still pending: the worker goes back to listening by itself.
    const std::size_t polls = pauses.Requested().size();
    ASSERT_TRUE(WaitForPolls(pauses, polls + 3));
    // The block is handed over while that listen is running; since the clock never moves, only the
    // handover can end the listen.
    EXPECT_EQ(Exchange(Block(1, std::string(128, 'x')), 1), kAck);
    EXPECT_EQ(owner.Count(kFwLinkError), 0u);
}

TEST_F(ParallelLink, AFirmwareStopEndsASilentListen) {
    auto clock = std::make_shared<ManualClock>();
    PauseRecorder pauses(clock, 0s);
    Start(SimFaults{}, Silent(), clock, pauses.Hook());
    const auto start = zelmor::link::MakeLinkFrame("1\r\n");
    ASSERT_EQ(link->StartFirmware(start.data(), start.size()), 0);
    EXPECT_EQ(link->RequestFirmwareStop(), 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // With a silent printer the listen never ends by itself; the loop polls the state for up to
    // ten seconds of real time after the stop request.
    while (link->GetState() != LinkState::Idle && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    EXPECT_EQ(owner.Count(kFwLinkError), 0u);
}

} // namespace

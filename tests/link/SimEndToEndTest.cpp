// The link against the virtual printer program, started as a child process on its own
// pseudo-terminal.

#include "link/Link.h"
#include "link/LinkFrame.h"
#include "platform/comm/PortDevices.h"
#include "platform/comm/TermiosDriver.h"
#include "sim/SettingsStore.h"
#include "tests/link/RecordingOwner.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using zelmor::link::CLink;
using zelmor::link::LinkState;
using zelmor::test::RecordingOwner;
using zelmor::test::SimProcess;

extern char** environ;

namespace {

// Message numbers posted by the link, named by what they report. Each report's wParam carries the
// reply byte or the failure cause checked below.
constexpr unsigned kFwReply = 1045;
constexpr unsigned kFwBlockSent = 1046;
constexpr unsigned kSendComplete = 1065;
constexpr unsigned kSendFailed = 1066;
constexpr unsigned kReceiveFailed = 1076;

// A link on COM1 = the virtual printer's device, with an owner that ends reception at 999.
class SimLink : public ::testing::Test {
protected:
    void Start(std::vector<std::string> options = {}) {
        // The pseudo-terminal path the printer process reports is mapped to the name COM1 for the
        // termios driver.
        sim = std::make_unique<SimProcess>(ZELMOR_PRINTER_SIM, std::move(options));
        ASSERT_FALSE(sim->DevicePath().empty()) << "the virtual printer named no device";
        zelmor::comm::PortDevices devices;
        devices.Set("COM1", sim->DevicePath());
        link = std::make_unique<CLink>(std::make_unique<zelmor::comm::TermiosDriver>(devices));
        link->SetOwner(&owner);
        // On a line starting with "999," the handler stops reception inside the delivery, before
        // the line is completed, and fulfils the promise that ReceiveSettings waits on.
        owner.SetLineHandler([this](const std::string& line) {
            if (line.rfind("999,", 0) == 0) {
                EXPECT_EQ(link->StopReceive(), 0);
                lastLine.set_value();
            }
        });
        link->SetPortKind(zelmor::link::PortKind::Serial);
        link->SetSerialParams("COM1", 19200, 3, 8, 1);
        ASSERT_EQ(link->OpenSerial(), 1);
        link->SetBusyControl(0);
    }
    void TearDown() override {
        if (link) {
            // Runs before any member is destroyed; members then go in reverse order, so link is
            // destroyed before owner and sim.
            link->Stop();
        }
    }

    // Reads the settings; the lines received, or none when reception did not end at 999.
    std::vector<std::string> ReceiveSettings() {
        owner.Clear();
        // Each read needs a fresh promise, because a second set_value on a fulfilled promise
        // throws.
        lastLine = std::promise<void>();
        auto done = lastLine.get_future();
        EXPECT_EQ(link->StartReceive(), 0);
        // Returns an empty list if the 999 line does not come within 10 seconds, and the callers'
        // checks then fail.
        if (done.wait_for(10s) != std::future_status::ready) {
            return {};
        }
        return owner.Lines();
    }

    std::unique_ptr<SimProcess> sim;
    RecordingOwner owner;
    std::promise<void> lastLine;
    std::unique_ptr<CLink> link;
};

TEST_F(SimLink, EverySettingLineUpTo999Arrives) {
    Start();
    const std::vector<std::string> lines = ReceiveSettings();
    // The lines must match, in order, what a default SettingsStore answers, and reception must end
    // Idle with no receive failure.
    EXPECT_EQ(lines, zelmor::sim::SettingsStore().AnswerLines());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "999,00000\r\n");
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    EXPECT_EQ(owner.Count(kReceiveFailed), 0u);
}

TEST_F(SimLink, ASentSettingIsReadBackAfterTheCommit) {
    Start();
    const std::vector<std::string> before = ReceiveSettings();
    ASSERT_GT(before.size(), 2u);
    const std::string number = before[1].substr(0, 3);
    const std::string changed = number + ",00007\r\n";
    ASSERT_NE(before[1], changed);
    for (const std::string& line : {changed, std::string("999,00000\r\n")}) {
        // The changed line goes first and the 999 line after it, which commits the change.
        const auto frame = zelmor::link::MakeLinkFrame(line);
        ASSERT_EQ(link->QueueFrame(frame.data(), frame.size()), 0);
    }
    // The worker may end a batch between the two frames; the link is idle once all are sent.
    ASSERT_TRUE(owner.WaitFor(kSendComplete));
    // Completions are counted before the state is checked, so the wait asks for one more than
    // counted and cannot miss a batch that ends between the check and the wait.
    for (;;) {
        const std::size_t ended = owner.Count(kSendComplete);
        if (link->GetState() == LinkState::Idle) {
            break;
        }
        ASSERT_TRUE(owner.WaitFor(kSendComplete, ended + 1));
    }
    EXPECT_EQ(owner.Count(kSendFailed), 0u);
    const std::vector<std::string> after = ReceiveSettings();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[1], changed);
}

struct FaultCase {
    const char* option;
    std::uintptr_t cause;
};

TEST(SimLinkFaults, AFaultyPrinterEndsReceptionWithItsCause) {
    const FaultCase cases[] = {
        {"--long-line", 2}, // 300 bytes without a line end
        {"--silent", 0},    // no answer within a second
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.option);
        SimProcess sim(ZELMOR_PRINTER_SIM, {c.option});
        ASSERT_FALSE(sim.DevicePath().empty());
        zelmor::comm::PortDevices devices;
        devices.Set("COM1", sim.DevicePath());
        RecordingOwner owner;
        CLink link(std::make_unique<zelmor::comm::TermiosDriver>(devices));
        link.SetOwner(&owner);
        // The printer's pseudo-terminal carries no parity.
        link.SetSerialParams("COM1", 19200, 3, 8, 1);
        ASSERT_EQ(link.OpenSerial(), 1);
        ASSERT_EQ(link.StartReceive(), 0);
        // The last report's wParam is the cause: 2 for the over-long line and 0 for silence.
        ASSERT_TRUE(owner.WaitFor(kReceiveFailed, 1, 10s));
        EXPECT_EQ(owner.Reports().back().wParam, c.cause);
        link.Stop();
    }
}

TEST_F(SimLink, AHangUpDuringTheAnswerNeverHangsTheLink) {
    Start({"--hangup-after", "40"});
    EXPECT_EQ(link->StartReceive(), 0);
    ASSERT_TRUE(owner.WaitFor(kReceiveFailed, 1, 10s));
    EXPECT_EQ(owner.Reports().back().wParam, 1u) << "the read failed";
}

TEST_F(SimLink, AFirmwareBlockIsAcknowledgedAndStored) {
    zelmor::test::TempDir dir;
    const std::string image = dir.file("image.bin");
    Start({"--firmware-out", image});
    const auto start = zelmor::link::MakeLinkFrame("1\r\n");
    // Each step waits for one more kFwBlockSent before awaiting the reply, then for one more
    // kFwReply, so the counts reach 1, 2 and 3.
    ASSERT_EQ(link->StartFirmware(start.data(), start.size()), 0);
    ASSERT_TRUE(owner.WaitFor(kFwBlockSent));
    ASSERT_EQ(link->AwaitFirstReply(), 0);
    ASSERT_TRUE(owner.WaitFor(kFwReply));
    EXPECT_EQ(owner.Reports().back().wParam, 0x15u) << "NAK asks for the first block";

    // Three header bytes, then 128 data bytes of i * 3 truncated to 8 bits (i = 100 gives 300 -
    // 256 = 44), then their sum modulo 256.
    std::string block = "\x01\x01\xfe";
    std::uint8_t sum = 0;
    for (int i = 0; i < 128; ++i) {
        block += static_cast<char>(i * 3);
        sum = static_cast<std::uint8_t>(sum + i * 3);
    }
    block += static_cast<char>(sum);
    auto frame = zelmor::link::MakeLinkFrame(block);
    ASSERT_EQ(link->SendFirmwareFrame(frame.data(), frame.size()), 0);
    ASSERT_TRUE(owner.WaitFor(kFwBlockSent, 2));
    ASSERT_EQ(link->AwaitReply(), 0);
    ASSERT_TRUE(owner.WaitFor(kFwReply, 2));
    EXPECT_EQ(owner.Reports().back().wParam, 0x06u) << "ACK";

    frame = zelmor::link::MakeLinkFrame("\x04");
    ASSERT_EQ(link->SendFirmwareFrame(frame.data(), frame.size()), 0);
    ASSERT_TRUE(owner.WaitFor(kFwBlockSent, 3));
    ASSERT_EQ(link->AwaitReply(), 0);
    ASSERT_TRUE(owner.WaitFor(kFwReply, 3));
    EXPECT_EQ(owner.Reports().back().wParam, 0x06u) << "EOT acknowledged";
    EXPECT_EQ(link->RequestFirmwareStop(), 0);
    // Only the 128 data bytes reach the --firmware-out file, without the three header bytes or the
    // sum.
    EXPECT_EQ(zelmor::test::ReadFile(image), block.substr(3, 128));
}

} // namespace

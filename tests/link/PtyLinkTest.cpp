// The termios backend and the link against a real pseudo-terminal, the test playing the printer.

#include "link/Link.h"
#include "link/LinkFrame.h"
#include "platform/comm/PortDevices.h"
#include "platform/comm/TermiosDriver.h"
#include "tests/link/ObservedDriver.h"
#include "tests/link/RecordingOwner.h"
#include "tests/support/PtyPair.h"

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;
using zelmor::comm::DeviceGroup;
using zelmor::comm::OpenCause;
using zelmor::comm::OpenCauseOf;
using zelmor::comm::PortDevices;
using zelmor::comm::ProbeDevice;
using zelmor::comm::TermiosDriver;
using zelmor::link::CLink;
using zelmor::link::CSerialPort;
using zelmor::link::FlowKind;
using zelmor::link::LinkState;
using zelmor::link::SerialParams;
using zelmor::test::ObservedDriver;
using zelmor::test::PtyPair;
using zelmor::test::RecordingOwner;

namespace {

// Report codes the link sends to its owner. The tests only count reports with these codes and wait
// for them.
constexpr unsigned kFwBlockSent = 1046;
constexpr unsigned kFwLinkError = 1048;
constexpr unsigned kSendComplete = 1065;
constexpr unsigned kSendFailed = 1066;
constexpr unsigned kSettingsLine = 1075;
constexpr unsigned kReceiveFailed = 1076;

// Maps COM1, the name every test opens, to the pseudo-terminal's slave side.
PortDevices DevicesFor(const PtyPair& pty) {
    PortDevices devices;
    devices.Set("COM1", pty.SlavePath());
    return devices;
}

// EXPECT rather than ASSERT: a failed read is reported, and the zeroed settings are returned so
// the test can go on.
termios SlaveSettings(const PtyPair& pty) {
    termios settings{};
    EXPECT_EQ(::tcgetattr(pty.SlaveFd(), &settings), 0);
    return settings;
}

// Each test gets a fresh pseudo-terminal and a port that owns a driver over it, not yet opened.
class PtySerialPort : public ::testing::Test {
protected:
    PtyPair pty;
    CSerialPort port{std::make_unique<TermiosDriver>(DevicesFor(pty))};
};

TEST_F(PtySerialPort, ReportsWhatAPseudoTerminalCanDo) {
    ASSERT_EQ(port.Open("COM1"), 0);
    const auto* caps = port.Properties();
    ASSERT_NE(caps, nullptr);
    // The masks are read by the labels the messages give them. A pseudo-terminal offers software
    // flow control but no modem-line flow.
    EXPECT_NE(caps->providerCapabilities & 0x0010u, 0u) << "XON/XOFF";
    EXPECT_EQ(caps->providerCapabilities & 0x0001u, 0u) << "no DTR/DSR without modem lines";
    EXPECT_EQ(caps->providerCapabilities & 0x0002u, 0u) << "no RTS/CTS without modem lines";
    EXPECT_NE(caps->settableBaud & 0x0400u, 0u) << "19200";
    EXPECT_EQ(caps->settableBaud & (0x0200u | 0x1000u | 0x10000u), 0u)
        << "termios has no 14400, 56000 or 128000";
    // Asking for modem-line flow is refused with a code of its own for each kind.
    EXPECT_EQ(port.EnableFlow(FlowKind::DtrDsr), CSerialPort::kFlowNoDtrDsr);
    EXPECT_EQ(port.EnableFlow(FlowKind::RtsCts), CSerialPort::kFlowNoRtsCts);
}

TEST_F(PtySerialPort, OpensRawAndAppliesTheLineSettings) {
    ASSERT_EQ(port.Open("COM1"), 0);
    termios settings = SlaveSettings(pty);
    // After Open the line is raw: no canonical input, echo or signal keys, no output processing,
    // and no XON handling or CR translation on input.
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | ICRNL), 0u);

    // A pseudo-terminal keeps speed and stop bits but forces eight data bits without parity,
    // so only those two can be seen here.
    ASSERT_EQ(port.SetParams(SerialParams{19200, 3, 8, 1}), 0);
    settings = SlaveSettings(pty);
    EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B19200));
    EXPECT_EQ(::cfgetispeed(&settings), static_cast<speed_t>(B19200));
    EXPECT_EQ(settings.c_cflag & CSTOPB, 0u);

    ASSERT_EQ(port.SetParams(SerialParams{9600, 3, 8, 2}), 0);
    // All-zero parameters succeed and leave the line as it was: still 9600 with two stop bits from
    // the call before. A zero field therefore keeps the current setting.
    ASSERT_EQ(port.SetParams(SerialParams{0, 0, 0, 0}), 0);
    settings = SlaveSettings(pty);
    EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B9600));
    EXPECT_NE(settings.c_cflag & CSTOPB, 0u);
}

TEST_F(PtySerialPort, RefusesWhatTermiosCannotDo) {
    ASSERT_EQ(port.Open("COM1"), 0);
    // 14400 and 128000 have no termios speed, so they are refused before the device is touched.
    EXPECT_EQ(port.SetParams(SerialParams{14400, 0, 0, 0}), CSerialPort::kParamsNoBaud);
    EXPECT_EQ(port.SetParams(SerialParams{128000, 0, 0, 0}), CSerialPort::kParamsNoBaud);
    EXPECT_EQ(port.SetParams(SerialParams{0, 0, 8, 15}), CSerialPort::kParamsDeviceError)
        << "one and a half stop bits exist only with five data bits";
    // Five data bits with them are a line format; the pseudo-terminal keeps the stop bits and
    // drops the data bits.
    EXPECT_EQ(port.SetParams(SerialParams{0, 0, 5, 15}), CSerialPort::kParamsNotTaken);
    // RefusedSetting names the part the device dropped, and the stop bits it kept are visible as
    // CSTOPB.
    EXPECT_EQ(port.RefusedSetting(), "data bits 5");
    EXPECT_NE(SlaveSettings(pty).c_cflag & CSTOPB, 0u);
}

// tcsetattr succeeds when the device took any part of a change; the pseudo-terminal takes the
// speed and drops parity and data bits, which only a read-back shows.
TEST_F(PtySerialPort, ParityAndDataBitsThePseudoTerminalDropsAreNamed) {
    struct Row {
        SerialParams params;
        const char* refused;
    };
    // The second field selects parity by the labels the rows give it: 2 even, 1 odd, 3 none. The
    // second row repeats the first, to show the drop is found by reading back even when the speed
    // does not change.
    const Row rows[] = {
        {{19200, 2, 8, 1}, "parity even"}, // a new speed with it
        {{19200, 2, 8, 1}, "parity even"}, // the speed unchanged
        {{9600, 1, 8, 1}, "parity odd"},
        {{9600, 3, 7, 1}, "data bits 7"},
    };
    ASSERT_EQ(port.Open("COM1"), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.refused);
        EXPECT_EQ(port.SetParams(row.params), CSerialPort::kParamsNotTaken);
        EXPECT_EQ(port.RefusedSetting(), row.refused);
    }
    // A fully taken change returns 0 and clears the refused setting to the empty text.
    EXPECT_EQ(port.SetParams(SerialParams{9600, 3, 8, 1}), 0);
    EXPECT_EQ(port.RefusedSetting(), "");
}

// What a device that is no pseudo-terminal may hand back, built by hand: a speed that differs
// between the two directions (the kernel then keeps the input's in bits CIBAUD), odd formats.
TEST(TermiosSettings, AreReadBackAsTheDeviceHoldsThem) {
    namespace comm = zelmor::comm;
    struct Row {
        const char* name;
        tcflag_t cflag;
        std::uint32_t baudRate;
        std::uint8_t byteSize;
        comm::Parity parity;
        comm::StopBits stopBits;
    };
    // The input speed sits in the control flags shifted by this many bits, as the kernel stores
    // it.
    constexpr int kInput = 16; // the kernel's IBSHIFT
    const Row rows[] = {
        {"one speed", B19200 | CS8, 19200, 8, comm::Parity::None, comm::StopBits::One},
        {"the input as the output", B9600 | CS8, 9600, 8, comm::Parity::None, comm::StopBits::One},
        {"the input's own speed equal", B9600 | (B9600 << kInput) | CS8, 9600, 8,
         comm::Parity::None, comm::StopBits::One},
        {"slower in than out", B19200 | (B9600 << kInput) | CS8, 0, 8, comm::Parity::None,
         comm::StopBits::One},
        {"faster in than out", B9600 | (B38400 << kInput) | CS8, 0, 8, comm::Parity::None,
         comm::StopBits::One},
        {"seven bits, odd, two stop bits", B9600 | CS7 | PARENB | PARODD | CSTOPB, 9600, 7,
         comm::Parity::Odd, comm::StopBits::Two},
        {"five bits with one and a half", B1200 | CS5 | PARENB | CMSPAR | CSTOPB, 1200, 5,
         comm::Parity::Space, comm::StopBits::OneAndHalf},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        termios settings{};
        settings.c_cflag = row.cflag;
        comm::DeviceControl control;
        // The preset 4800 shows the speed is always overwritten: when the two directions differ it
        // becomes 0, not the old value.
        control.baudRate = 4800;
        comm::ReadTermiosSettings(settings, control);
        EXPECT_EQ(control.baudRate, row.baudRate);
        EXPECT_EQ(control.byteSize, row.byteSize);
        EXPECT_EQ(control.parity, row.parity);
        EXPECT_EQ(control.stopBits, row.stopBits);
    }
}

TEST_F(PtySerialPort, SwitchesXonXoff) {
    ASSERT_EQ(port.Open("COM1"), 0);
    ASSERT_EQ(port.EnableFlow(FlowKind::XonXoff), 0);
    // Enabling XON/XOFF sets both IXON and IXOFF, one for each direction. Disabling clears both.
    EXPECT_EQ(SlaveSettings(pty).c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_TRUE(port.IsFlowOn(FlowKind::XonXoff));
    EXPECT_FALSE(port.IsFlowOn(FlowKind::RtsCts));
    ASSERT_EQ(port.DisableFlow(FlowKind::XonXoff), 0);
    EXPECT_EQ(SlaveSettings(pty).c_iflag & (IXON | IXOFF), 0u);
}

using WaitResult = zelmor::comm::CommDriver::WaitResult;

TEST(PtyDriverWait, EndsOnInputOnAWakeOnCancelOrAfterItsTime) {
    PtyPair pty;
    TermiosDriver driver(DevicesFor(pty));
    ASSERT_TRUE(driver.Open("COM1"));
    // A zero wait polls and returns at once. The first argument chooses whether input ends the
    // wait.
    EXPECT_EQ(driver.Wait(true, 0ns), WaitResult::TimedOut);
    EXPECT_EQ(driver.Wait(true, 1ms), WaitResult::TimedOut);
    pty.Write("x");
    EXPECT_EQ(driver.Wait(true, 5s), WaitResult::Input);
    EXPECT_EQ(driver.Wait(false, 0ns), WaitResult::TimedOut) << "input ends only input waits";
    std::uint8_t byte = 0;
    std::size_t got = 0;
    // The byte is still there after the wait, so Wait only looks for input and never consumes it.
    ASSERT_TRUE(driver.Read(&byte, 1, got));
    EXPECT_EQ(got, 1u) << "the wait read nothing";

    // A wake with no waiter is stored and ends the next wait once. A wait with no time limit
    // (nullopt) ends only by a wake, input or cancel.
    driver.Wake();
    EXPECT_EQ(driver.Wait(true, std::nullopt), WaitResult::Woken) << "a wake given early is kept";
    EXPECT_EQ(driver.Wait(true, 0ns), WaitResult::TimedOut) << "and taken once";
    // The waiting thread ignores input and has no time limit, so only the Wake below can end it.
    // The 5 s bound turns a hang into a failure.
    auto waiting = std::async(std::launch::async, [&] { return driver.Wait(false, std::nullopt); });
    driver.Wake();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), WaitResult::Woken);

    // After CancelIo every later wait returns Cancelled, whichever kind it is.
    driver.CancelIo();
    EXPECT_EQ(driver.Wait(true, std::nullopt), WaitResult::Cancelled);
    EXPECT_EQ(driver.Wait(false, std::nullopt), WaitResult::Cancelled) << "for good";
}

TEST(PtyDriverWait, AHungUpLineFailsAWaitForInput) {
    PtyPair pty;
    TermiosDriver driver(DevicesFor(pty));
    ASSERT_TRUE(driver.Open("COM1"));
    ASSERT_EQ(driver.Wait(true, 0ns), WaitResult::TimedOut);
    pty.HangUp();
    // The terminal stays readable for ever after a hang-up; a wait that said so would spin.
    EXPECT_EQ(driver.Wait(true, 5s), WaitResult::Failed);
    EXPECT_EQ(driver.Wait(false, 0ns), WaitResult::TimedOut) << "a wait for a wake is still fine";
}

TEST(PtyDriverQueues, SizesWithinTheKernelsBuffersAreMetAndLargerOnesRefused) {
    PtyPair pty;
    TermiosDriver driver(DevicesFor(pty));
    // Queue sizes can only be set on an open driver.
    EXPECT_FALSE(driver.SetQueueSizes(16384, 16384)) << "not open";
    ASSERT_TRUE(driver.Open("COM1"));
    EXPECT_TRUE(driver.SetQueueSizes(16384, 16384));
    // Input sizes up to 65536 fit the kernel's buffer, and 65537 does not. The output size is
    // accepted at any value, since a write waits for room.
    EXPECT_TRUE(driver.SetQueueSizes(65536, 1u << 30)) << "a write waits for room, any size";
    EXPECT_FALSE(driver.SetQueueSizes(65537, 16384));
}

TEST(PtyOpen, AbsentAndNonTerminalDevicesFail) {
    PortDevices devices;
    devices.Set("COM1", "/nonexistent/ttyS0");
    devices.Set("COM2", "/dev/null");
    TermiosDriver driver(devices);
    EXPECT_FALSE(driver.Open("COM1"));
    EXPECT_FALSE(driver.Open("COM2"));
    // NUL is not in the device table, so it fails like a missing or non-terminal device.
    EXPECT_FALSE(driver.Open("NUL"));
}

TEST(PtyOpen, AFailedOpenKeepsItsCause) {
    PtyPair pty;
    PortDevices devices = DevicesFor(pty);
    devices.Set("COM2", "/nonexistent/ttyS0");
    devices.Set("COM3", "/dev/null");
    TermiosDriver driver(devices);
    // Before any open the failure is None, and a successful open sets it back to None.
    EXPECT_EQ(driver.LastOpenFailure().cause, OpenCause::None);

    EXPECT_FALSE(driver.Open("NUL"));
    EXPECT_EQ(driver.LastOpenFailure().cause, OpenCause::NoDevice);
    // An unmapped name fails as NoDevice with no path, because there was no device to name.
    EXPECT_EQ(driver.LastOpenFailure().devicePath, "");

    EXPECT_FALSE(driver.Open("COM2"));
    EXPECT_EQ(driver.LastOpenFailure().cause, OpenCause::NoDevice);
    EXPECT_EQ(driver.LastOpenFailure().error, ENOENT);
    EXPECT_EQ(driver.LastOpenFailure().devicePath, "/nonexistent/ttyS0");

    EXPECT_FALSE(driver.Open("COM3"));
    EXPECT_EQ(driver.LastOpenFailure().cause, OpenCause::NotSerial);

    ASSERT_TRUE(driver.Open("COM1"));
    EXPECT_EQ(driver.LastOpenFailure().cause, OpenCause::None);
}

TEST(PtyOpen, CausesOfErrors) {
    // EIO counts as a missing device and EINVAL as Other. The two file-table limits share one
    // cause.
    const std::pair<int, OpenCause> cases[] = {
        {0, OpenCause::None},
        {ENOENT, OpenCause::NoDevice},
        {ENXIO, OpenCause::NoDevice},
        {ENODEV, OpenCause::NoDevice},
        {EBUSY, OpenCause::Busy},
        {EACCES, OpenCause::PermissionDenied},
        {EPERM, OpenCause::PermissionDenied},
        {ENOTTY, OpenCause::NotSerial},
        {EIO, OpenCause::NoDevice},
        {EINVAL, OpenCause::Other},
        {EMFILE, OpenCause::TooManyFiles},
        {ENFILE, OpenCause::TooManyFiles},
    };
    for (const auto& [error, cause] : cases) {
        EXPECT_EQ(OpenCauseOf(error), cause) << error;
    }
}

TEST(PtyOpen, AProbeOpensNothingForLong) {
    PtyPair pty;
    // The optional second argument set to false skips the terminal check, so /dev/null then
    // passes. An empty path is NoDevice.
    EXPECT_EQ(ProbeDevice(pty.SlavePath()).cause, OpenCause::None);
    EXPECT_EQ(ProbeDevice("/dev/null").cause, OpenCause::NotSerial);
    EXPECT_EQ(ProbeDevice("/dev/null", false).cause, OpenCause::None);
    EXPECT_EQ(ProbeDevice("/nonexistent/ttyS0").cause, OpenCause::NoDevice);
    EXPECT_EQ(ProbeDevice("").cause, OpenCause::NoDevice);
    // The probe let go of the device: the driver still takes it for itself.
    TermiosDriver driver(DevicesFor(pty));
    EXPECT_TRUE(driver.Open("COM1"));
}

TEST(PtyOpen, WrittenBytesDrainBeforeTheClose) {
    PtyPair pty;
    CSerialPort port{std::make_unique<TermiosDriver>(DevicesFor(pty))};
    // Draining an unopened port fails at once.
    EXPECT_FALSE(port.Drain(100ms)); // not open
    ASSERT_EQ(port.Open("COM1"), 0);
    const std::string line = "999,00000\r\n";
    std::size_t written = 0;
    ASSERT_TRUE(
        port.Write(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(), written));
    // A pseudo-terminal may count the bytes as queued until its other side has read them.
    EXPECT_EQ(pty.Read(line.size()), line);
    EXPECT_TRUE(port.Drain(5s));
    port.CancelIo();
    // After CancelIo, Drain fails even with time left.
    EXPECT_FALSE(port.Drain(5s)) << "a cancelled port waits for nothing";
}

TEST(PtyOpen, BytesWrittenJustBeforeTheCloseReachTheOtherSide) {
    // The kernel moves them to the other side a moment after the write; a close that flushed
    // the output lost them in about one run of twenty, so many runs make the loss certain.
    const std::string line = "999,00000\r\n";
    // Each run writes and then lets the port close at the end of the block. The other side must
    // still read the whole line afterwards.
    for (int run = 0; run < 200; ++run) {
        PtyPair pty;
        {
            CSerialPort port{std::make_unique<TermiosDriver>(DevicesFor(pty))};
            ASSERT_EQ(port.Open("COM1"), 0);
            std::size_t written = 0;
            ASSERT_TRUE(port.Write(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
                                   written));
        }
        ASSERT_EQ(pty.Read(line.size()), line) << "run " << run;
    }
}

TEST(PtyOpen, TheGroupOfADeviceIsNamed) {
    // A missing path gives an empty group name. Otherwise the device's owning group is named.
    EXPECT_EQ(DeviceGroup("/nonexistent/ttyS0"), "");
    const std::string group = DeviceGroup("/dev/null");
    EXPECT_EQ(group, "root");
}

// The result of opening `path` in a child process that runs as an ordinary user: 0 opened,
// 1 refused as busy, 2 anything else.
int OpenAsOrdinaryUser(const std::string& path) {
    // The open is done in a child so the test process keeps its own user.
    const pid_t child = ::fork();
    if (child == 0) {
        // When run as root, the child sets the group before the user, since after setuid it could
        // no longer change its group. Failing either step exits with 2.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(2);
        }
        // O_NOCTTY keeps the device from becoming the child's controlling terminal, and O_NONBLOCK
        // keeps the open from waiting on the line.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd >= 0 ? 0 : (errno == EBUSY ? 1 : 2));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal counts as 2, anything else.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

TEST(PtyOpen, TheOpenPortIsExclusive) {
    PtyPair pty;
    // Let the ordinary user reach the device, so that only exclusivity can refuse it.
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0666), 0);
    TermiosDriver driver(DevicesFor(pty));
    ASSERT_TRUE(driver.Open("COM1"));
    EXPECT_EQ(OpenAsOrdinaryUser(pty.SlavePath()), 1);
    // A second user of the driver, root included, finds it busy, and its refusal leaves the
    // holder's exclusivity in place.
    TermiosDriver second(DevicesFor(pty));
    EXPECT_FALSE(second.Open("COM1"));
    EXPECT_EQ(second.LastOpenFailure().cause, OpenCause::Busy);
    EXPECT_EQ(OpenAsOrdinaryUser(pty.SlavePath()), 1);
    driver.Close();
    // Once the holder closes, the ordinary user can open the device again.
    EXPECT_EQ(OpenAsOrdinaryUser(pty.SlavePath()), 0);
}

// A link on COM1 = the pseudo-terminal, the worker running.
class PtyLink : public ::testing::Test {
protected:
    void SetUp() override {
        // The wrapper observes reads and writes for the tests. A raw pointer to it is kept,
        // because the link takes ownership of it.
        auto observed =
            std::make_unique<ObservedDriver>(std::make_unique<TermiosDriver>(DevicesFor(peer)));
        driver = observed.get();
        link = std::make_unique<CLink>(std::move(observed));
        // The owner is set before the port opens, so every report reaches it. The parameters are
        // 19200, plain 8 data bits and one stop bit, all of which the pseudo-terminal holds.
        link->SetOwner(&owner);
        link->SetPortKind(zelmor::link::PortKind::Serial);
        link->SetSerialParams("COM1", 19200, 3, 8, 1);
        ASSERT_EQ(link->OpenSerial(), 1);
        // Tests that hold output switch busy control to 1 themselves.
        link->SetBusyControl(0);
    }
    // Stop ends the worker while the owner and peer it uses are still alive.
    void TearDown() override { link->Stop(); }

    int Queue(const std::string& payload) {
        const auto frame = zelmor::link::MakeLinkFrame(payload);
        // Returns QueueFrame's result, which is 0 when the frame is taken.
        return link->QueueFrame(frame.data(), frame.size());
    }

    PtyPair peer;
    RecordingOwner owner;
    ObservedDriver* driver = nullptr;
    std::unique_ptr<CLink> link;
};

TEST_F(PtyLink, ASettingsRequestIsAnsweredLineByLine) {
    // Receiving stops at the end line "999", which leaves the link Idle.
    owner.SetLineHandler([this](const std::string& line) {
        if (line.rfind("999,", 0) == 0) {
            EXPECT_EQ(link->StopReceive(), 0);
        }
    });
    const std::vector<std::string> lines{"001,00001\r\n", "002,00123\r\n", "100,65535\r\n",
                                         "999,00000\r\n"};
    ASSERT_EQ(link->StartReceive(), 0);
    // Starting reception writes the settings request "0,0" to the printer first.
    EXPECT_EQ(peer.Read(5), "0,0\r\n");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        peer.Write(lines[i]);
        // Each line is written only after the previous one has been reported, so reports come one
        // per line and in order.
        ASSERT_TRUE(owner.WaitFor(kSettingsLine, i + 1)) << lines[i];
    }
    EXPECT_EQ(owner.Lines(), lines);
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    EXPECT_EQ(owner.Count(kReceiveFailed), 0u);
}

TEST_F(PtyLink, FramesAreWrittenByteExact) {
    std::string first;
    // The payloads are byte values 0 to 254, then XON, XOFF, CR, LF and NUL. The peer must read
    // exactly the payloads one after another, with nothing translated or added in between.
    for (int b = 0; b < 255; ++b) {
        first += static_cast<char>(b);
    }
    const std::string second = std::string("\xff\x11\x13\r\n\x00\x7f", 7);
    const std::string third = "999,00000\r\n";
    ASSERT_EQ(Queue(first), 0);
    ASSERT_EQ(Queue(second), 0);
    ASSERT_EQ(Queue(third), 0);
    const std::string expected = first + second + third;
    EXPECT_EQ(peer.Read(expected.size()), expected);
    // The worker may finish a frame before the next is queued; each batch then ends on its
    // own, but never with a failure.
    EXPECT_TRUE(owner.WaitFor(kSendComplete));
    EXPECT_EQ(owner.Count(kSendFailed), 0u);
}

TEST_F(PtyLink, APrinterThatHangsUpDuringReceptionFailsTheReception) {
    ASSERT_EQ(link->StartReceive(), 0);
    EXPECT_EQ(peer.Read(5), "0,0\r\n");
    // The hang-up comes in the middle of a line, before its line end.
    peer.Write("001,0");
    peer.HangUp();
    ASSERT_TRUE(owner.WaitFor(kReceiveFailed));
    EXPECT_EQ(owner.Reports().back().wParam, 1u) << "the read failed";
    // A new frame is queued only once the link is Idle again.
    ASSERT_TRUE(driver->WaitUntil([&] { return link->GetState() == LinkState::Idle; }));
    ASSERT_EQ(Queue("001,00001\r\n"), 0) << "once drained, the link takes a new transfer";
    EXPECT_TRUE(owner.WaitFor(kSendFailed)) << "and reports that the line is gone";
}

TEST_F(PtyLink, APrinterThatHangsUpDuringFirmwareGivesALinkError) {
    const auto start = zelmor::link::MakeLinkFrame("1\r\n");
    // The firmware start frame's payload reaches the printer before the first block-sent report.
    ASSERT_EQ(link->StartFirmware(start.data(), start.size()), 0);
    EXPECT_EQ(peer.Read(3), "1\r\n");
    ASSERT_TRUE(owner.WaitFor(kFwBlockSent));
    peer.HangUp();
    EXPECT_TRUE(owner.WaitFor(kFwLinkError));
    // Ends the firmware transfer, so TearDown's Stop finds no transfer running.
    link->RequestFirmwareStop();
}

// The peer stops our output with XOFF. The marker byte after it shows, once the worker has
// read it, that the line discipline has taken the XOFF.
void HoldOutput(PtyPair& peer, ObservedDriver& driver) {
    peer.Write("\x13M");
    // Until the worker has read the marker, the XOFF may not yet hold the output, and a write
    // queued now could go straight out.
    ASSERT_TRUE(driver.WaitForRead('M'));
}

TEST_F(PtyLink, AWriteHeldByThePeerGoesOnAfterXon) {
    // Busy control 1 lets the peer's XOFF hold the link's writes.
    link->SetBusyControl(1);
    HoldOutput(peer, *driver);
    ASSERT_EQ(Queue("held line\r\n"), 0);
    // The write has begun but is held, so no completion may have come yet.
    ASSERT_TRUE(driver->WaitForWriteUnderWay());
    EXPECT_EQ(owner.Count(kSendComplete), 0u);
    // XON releases the held write, and the whole 11-byte line reaches the peer.
    peer.Write("\x11");
    EXPECT_EQ(peer.Read(11), "held line\r\n");
    EXPECT_TRUE(owner.WaitFor(kSendComplete));
}

TEST_F(PtyLink, StopEndsAWriteHeldByThePeer) {
    link->SetBusyControl(1);
    HoldOutput(peer, *driver);
    ASSERT_EQ(Queue("held line\r\n"), 0);
    ASSERT_TRUE(driver->WaitForWriteUnderWay());
    const auto begin = std::chrono::steady_clock::now();
    // Stop must end the held write within kStopBound. The send is reported as failed exactly once,
    // never as complete.
    link->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, CLink::kStopBound);
    EXPECT_EQ(owner.Count(kSendComplete), 0u);
    EXPECT_EQ(owner.Count(kSendFailed), 1u);
}

} // namespace

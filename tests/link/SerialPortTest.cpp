/*
 * Tests CSerialPort against FakeCommDriver, which logs the names of the driver calls made, can
 * fail a named call or drop a named field on SetState, and holds the device settings the port
 * reads and writes. Each test builds its own fake and keeps a raw pointer while the port owns it.
 * The tests cover the port-name check before any driver call and the call order and result code of
 * each step of Open. They also cover the order in which SetParams and EnableFlow/DisableFlow check
 * inputs and capability bits before writing, the fields each flow kind sets, reads, writes, Close,
 * and the read-back that names a setting the device kept.
 */
#include "link/SerialPort.h"

#include "tests/link/FakeCommDriver.h"

#include <gtest/gtest.h>
#include <memory>

using zelmor::comm::CommProperties;
using zelmor::comm::DeviceControl;
using zelmor::comm::DtrControl;
using zelmor::comm::Parity;
using zelmor::comm::RtsControl;
using zelmor::comm::StopBits;
using zelmor::link::CSerialPort;
using zelmor::link::FlowKind;
using zelmor::link::SerialParams;
using zelmor::test::FakeCommDriver;

namespace {

// Capability bits restated here on purpose: a test must not import the values it checks.
constexpr std::uint32_t kSpParity = 0x0001;
constexpr std::uint32_t kSpBaud = 0x0002;
constexpr std::uint32_t kSpDataBits = 0x0004;
constexpr std::uint32_t kSpStopBits = 0x0008;
constexpr std::uint32_t kSpParityCheck = 0x0020;
constexpr std::uint32_t kBaud14400 = 0x0200;
constexpr std::uint32_t kBaud19200 = 0x0400;
constexpr std::uint32_t kPcfDtrDsr = 0x0001;
constexpr std::uint32_t kPcfRtsCts = 0x0002;
constexpr std::uint32_t kPcfXonXoff = 0x0010;

class SerialPortTest : public ::testing::Test {
protected:
    SerialPortTest() {
        // The raw pointer is taken before the unique_ptr moves into the port. It stays valid for
        // as long as port lives.
        auto driver = std::make_unique<FakeCommDriver>();
        fake = driver.get();
        port = std::make_unique<CSerialPort>(std::move(driver));
    }

    // Opens COM1 with `properties` (the fake's full set when not given).
    void OpenWith(const CommProperties* properties = nullptr) {
        if (properties != nullptr) {
            fake->SetProperties(*properties);
        }
        // ASSERT_EQ in a void helper returns only from the helper, so the calling test keeps
        // running after a failed open.
        ASSERT_EQ(port->Open("COM1"), CSerialPort::kOpenOk);
    }

    static CommProperties Full() {
        CommProperties p;
        p.settableParams = kSpParity | kSpBaud | kSpDataBits | kSpStopBits | kSpParityCheck;
        p.settableBaud = 0x0007FFFF;
        p.providerCapabilities = kPcfDtrDsr | kPcfRtsCts | kPcfXonXoff;
        p.maxBaud = 128000;
        return p;
    }

    FakeCommDriver* fake = nullptr;
    std::unique_ptr<CSerialPort> port;
};

TEST_F(SerialPortTest, NamesAreCheckedBeforeAnyDriverCall) {
    // Each name gives kOpenFailed and the call log stays empty: case matters, COM0 is refused,
    // digits must follow "COM", and nothing may come before it.
    for (const char* name : {"COM0", "com1", "Com1", "LPT1", "COM", "COMX", "", "XCOM1"}) {
        EXPECT_EQ(port->Open(name), CSerialPort::kOpenFailed) << name;
    }
    EXPECT_TRUE(fake->Calls().empty());
    EXPECT_FALSE(port->IsOpen());
}

TEST_F(SerialPortTest, ATwoDigitPortIsOpenedUnderItsName) {
    EXPECT_EQ(port->Open("COM12"), CSerialPort::kOpenOk);
    EXPECT_EQ(fake->OpenedName(), "COM12");
    // Open runs these four driver calls in this order. The properties read here are what
    // Properties() returns afterwards.
    const std::vector<std::string> expected{"Open", "GetProperties", "SetQueueSizes", "Purge"};
    EXPECT_EQ(fake->Calls(), expected);
    ASSERT_NE(port->Properties(), nullptr);
    EXPECT_EQ(port->Properties()->providerCapabilities, kPcfDtrDsr | kPcfRtsCts | kPcfXonXoff);
}

TEST_F(SerialPortTest, ASecondOpenFailsAndKeepsTheFirst) {
    OpenWith();
    // Refused without a second driver Open, and COM1 stays open.
    EXPECT_EQ(port->Open("COM2"), CSerialPort::kOpenFailed);
    EXPECT_EQ(fake->CallCount("Open"), 1);
    EXPECT_EQ(fake->OpenedName(), "COM1");
    EXPECT_TRUE(port->IsOpen());
}

struct OpenFailure {
    const char* failingCall;
    int result;
};

TEST(SerialPortOpen, EachFailingStepHasItsCode) {
    // Each case fails one driver step on a fresh fake, and the expected code tells which step
    // failed.
    const OpenFailure cases[] = {
        {"Open", CSerialPort::kOpenFailed},
        {"GetProperties", CSerialPort::kOpenNoProperties},
        {"SetQueueSizes", CSerialPort::kOpenQueuesRefused},
        {"Purge", CSerialPort::kOpenPurgeRefused},
    };
    for (const OpenFailure& c : cases) {
        auto driver = std::make_unique<FakeCommDriver>();
        FakeCommDriver* fake = driver.get();
        fake->FailCall(c.failingCall);
        CSerialPort port(std::move(driver));
        EXPECT_EQ(port.Open("COM1"), c.result) << c.failingCall;
    }
}

TEST_F(SerialPortTest, KeepingEveryValueWritesTheSettingsBackUnchanged) {
    OpenWith();
    const DeviceControl before = fake->DeviceControl();
    // All zeros keep every value, yet SetParams still reads the settings and writes them back
    // once, unchanged.
    EXPECT_EQ(port->SetParams(SerialParams{0, 0, 0, 0}), CSerialPort::kParamsOk);
    EXPECT_EQ(fake->CallCount("SetState"), 1);
    EXPECT_EQ(fake->DeviceControl(), before);
}

TEST_F(SerialPortTest, AppliesEveryValueAndTouchesNothingElse) {
    OpenWith();
    DeviceControl before = fake->DeviceControl();
    // outX and parityCheck are set first so the test shows that SetParams leaves every field other
    // than speed, parity, data bits and stop bits as it found them.
    before.outX = true;
    before.parityCheck = true;
    fake->SetDeviceControl(before);
    // Parity code 2 becomes Parity::Even and stop code 1 becomes StopBits::One, as the expected
    // settings require.
    ASSERT_EQ(port->SetParams(SerialParams{19200, 2, 8, 1}), CSerialPort::kParamsOk);
    DeviceControl expected = before;
    expected.baudRate = 19200;
    expected.parity = Parity::Even;
    expected.byteSize = 8;
    expected.stopBits = StopBits::One;
    EXPECT_EQ(fake->DeviceControl(), expected);
}

// settableParams and settableBaud replace the fake's capability bits for the case; result is the
// expected SetParams code.
struct ParamsCase {
    const char* what;
    SerialParams params;
    std::uint32_t settableParams;
    std::uint32_t settableBaud;
    int result;
};

TEST(SerialPortParams, ResultCodesInTheOrderTheyAreChecked) {
    const std::uint32_t all = kSpParity | kSpBaud | kSpDataBits | kSpStopBits | kSpParityCheck;
    const std::uint32_t allBaud = 0x0007FFFF;
    // Order shown by the cases: a speed outside the table gives -1 before any capability check. A
    // missing speed bit, a missing speed capability (even with speed 0) or a speed above maxBaud
    // gives -3 before parity is looked at. Parity range (-1) comes before the parity capabilities
    // (-4), and data-bit range before its capability (-5). The stop-bit capability (-6) comes
    // before the stop-code range (-1). Stop codes 1, 2 and 15 are accepted; 3, 14 and 16 are
    // refused.
    const ParamsCase cases[] = {
        {"speed outside the table", {12345, 0, 0, 0}, all, allBaud, -1},
        {"speed outside the table before missing speed capability",
         {12345, 0, 0, 0},
         all & ~kSpBaud,
         allBaud,
         -1},
        {"speed the driver lacks", {14400, 0, 0, 0}, all, allBaud & ~kBaud14400, -3},
        {"no speed capability, even to keep", {0, 0, 0, 0}, all & ~kSpBaud, allBaud, -3},
        {"missing speed before a bad parity", {14400, 9, 0, 0}, all, kBaud19200, -3},
        {"above the driver's highest speed", {128000, 0, 0, 0}, all, allBaud, -3},
        {"parity code 4", {0, 4, 0, 0}, all, allBaud, -1},
        {"negative parity", {0, -1, 0, 0}, all, allBaud, -1},
        {"no parity check", {0, 1, 0, 0}, all & ~kSpParityCheck, allBaud, -4},
        {"no parity", {0, 0, 0, 0}, all & ~kSpParity, allBaud, -4},
        {"bad parity before no parity", {0, 5, 0, 0}, all & ~kSpParity, allBaud, -1},
        {"nine data bits", {0, 0, 9, 0}, all, allBaud, -1},
        {"no data bits", {0, 0, 7, 0}, all & ~kSpDataBits, allBaud, -5},
        {"no stop bits", {0, 0, 0, 1}, all & ~kSpStopBits, allBaud, -6},
        {"stop code 3", {0, 0, 0, 3}, all, allBaud, -1},
        {"stop code 14", {0, 0, 0, 14}, all, allBaud, -1},
        {"stop code 16", {0, 0, 0, 16}, all, allBaud, -1},
        {"no stop bits before a bad stop code", {0, 0, 0, 3}, all & ~kSpStopBits, allBaud, -6},
        {"stop code 15", {0, 0, 0, 15}, all, allBaud, 0},
        {"every value", {115200, 3, 5, 2}, all, allBaud, 0},
    };
    for (const ParamsCase& c : cases) {
        auto driver = std::make_unique<FakeCommDriver>();
        FakeCommDriver* fake = driver.get();
        CommProperties properties;
        properties.settableParams = c.settableParams;
        properties.settableBaud = c.settableBaud;
        properties.providerCapabilities = kPcfXonXoff;
        // maxBaud 115200 is what makes the 128000 case fail with -3.
        properties.maxBaud = 115200;
        fake->SetProperties(properties);
        CSerialPort port(std::move(driver));
        ASSERT_EQ(port.Open("COM1"), 0);
        const DeviceControl before = fake->DeviceControl();
        EXPECT_EQ(port.SetParams(c.params), c.result) << c.what;
        // Every failure must come before the write: no SetState call, and the settings unchanged.
        if (c.result != 0) {
            EXPECT_EQ(fake->CallCount("SetState"), 0) << c.what;
            EXPECT_EQ(fake->DeviceControl(), before) << c.what;
        }
    }
}

TEST_F(SerialPortTest, StopCodeFifteenGivesOneAndAHalfStopBits) {
    OpenWith();
    // Stop code 15 gives one and a half stop bits, here together with 5 data bits; code 2 gives
    // two.
    ASSERT_EQ(port->SetParams(SerialParams{0, 0, 5, 15}), 0);
    EXPECT_EQ(fake->DeviceControl().stopBits, StopBits::OneAndHalf);
    ASSERT_EQ(port->SetParams(SerialParams{0, 0, 0, 2}), 0);
    EXPECT_EQ(fake->DeviceControl().stopBits, StopBits::Two);
}

TEST_F(SerialPortTest, SettingsThatCannotBeReadOrWrittenGiveMinusTwo) {
    OpenWith();
    // A refused write and a refused read of the settings both give kParamsDeviceError.
    fake->FailCall("SetState");
    EXPECT_EQ(port->SetParams(SerialParams{19200, 2, 8, 1}), CSerialPort::kParamsDeviceError);
    fake->FailCall("GetState");
    EXPECT_EQ(port->SetParams(SerialParams{19200, 2, 8, 1}), CSerialPort::kParamsDeviceError);
}

TEST(SerialPortClosed, EveryOperationFailsWithoutAPort) {
    auto driver = std::make_unique<FakeCommDriver>();
    FakeCommDriver* fake = driver.get();
    CSerialPort port(std::move(driver));
    // With no open port every call fails without reaching the driver: SetParams gives the
    // device-error code, EnableFlow the not-readable code, and IsFlowOn, Read and Write give
    // false.
    EXPECT_EQ(port.SetParams(SerialParams{}), CSerialPort::kParamsDeviceError);
    EXPECT_EQ(port.EnableFlow(FlowKind::XonXoff), CSerialPort::kFlowNotReadable);
    EXPECT_FALSE(port.IsFlowOn(FlowKind::RtsCts));
    std::uint8_t byte = 0;
    std::size_t count = 0;
    EXPECT_FALSE(port.Read(&byte, 1, count));
    EXPECT_FALSE(port.Write(&byte, 1, count));
    EXPECT_TRUE(fake->Calls().empty());
}

// kind is cast to FlowKind; enable picks EnableFlow or DisableFlow.
struct FlowCase {
    const char* what;
    bool enable;
    int kind;
    std::uint32_t capabilities;
    int result;
};

TEST(SerialPortFlow, CapabilityChecksComeBeforeAnyChange) {
    const std::uint32_t all = kPcfDtrDsr | kPcfRtsCts | kPcfXonXoff;
    // XON/XOFF needs its own capability (-2). DTR/DSR needs its capability (-3), checked before
    // RTS/CTS (-4), which it also needs; enabling it puts rtsControl in handshake too. RTS/CTS
    // needs its own capability (-4). Disabling checks the same bits, and no case may reach
    // SetState.
    const FlowCase cases[] = {
        {"XON/XOFF without its capability", true, 1, all & ~kPcfXonXoff, -2},
        {"DTR/DSR without its capability", true, 2, all & ~kPcfDtrDsr, -3},
        {"DTR/DSR without RTS/CTS", true, 2, all & ~kPcfRtsCts, -4},
        {"DTR/DSR with neither", true, 2, kPcfXonXoff, -3},
        {"RTS/CTS without its capability", true, 3, all & ~kPcfRtsCts, -4},
        {"disabling DTR/DSR without RTS/CTS", false, 2, kPcfDtrDsr | kPcfXonXoff, -4},
        {"disabling XON/XOFF without it", false, 1, kPcfRtsCts, -2},
    };
    for (const FlowCase& c : cases) {
        auto driver = std::make_unique<FakeCommDriver>();
        FakeCommDriver* fake = driver.get();
        CommProperties properties;
        properties.settableParams = 0x3F;
        properties.settableBaud = 0x0007FFFF;
        properties.providerCapabilities = c.capabilities;
        fake->SetProperties(properties);
        CSerialPort port(std::move(driver));
        ASSERT_EQ(port.Open("COM1"), 0);
        const DeviceControl before = fake->DeviceControl();
        // Kinds 1, 2 and 3 stand for XON/XOFF, DTR/DSR and RTS/CTS, as the case names pair them.
        const auto kind = static_cast<FlowKind>(c.kind);
        EXPECT_EQ(c.enable ? port.EnableFlow(kind) : port.DisableFlow(kind), c.result) << c.what;
        EXPECT_EQ(fake->CallCount("SetState"), 0) << c.what;
        EXPECT_EQ(fake->DeviceControl(), before) << c.what;
    }
}

TEST_F(SerialPortTest, EnableAndDisableSetTheirFields) {
    OpenWith();
    ASSERT_EQ(port->EnableFlow(FlowKind::XonXoff), 0);
    DeviceControl dcb = fake->DeviceControl();
    // XON/XOFF switches outX, inX and txContinueOnXoff together, and disabling clears all three.
    EXPECT_TRUE(dcb.outX && dcb.inX && dcb.txContinueOnXoff);
    ASSERT_EQ(port->DisableFlow(FlowKind::XonXoff), 0);
    dcb = fake->DeviceControl();
    EXPECT_FALSE(dcb.outX || dcb.inX || dcb.txContinueOnXoff);

    // DTR/DSR sets outxDsrFlow and puts both DTR and RTS in handshake, but leaves outxCtsFlow off.
    // Disabling returns both lines to Enable.
    ASSERT_EQ(port->EnableFlow(FlowKind::DtrDsr), 0);
    dcb = fake->DeviceControl();
    EXPECT_TRUE(dcb.outxDsrFlow);
    EXPECT_EQ(dcb.dtrControl, DtrControl::Handshake);
    EXPECT_EQ(dcb.rtsControl, RtsControl::Handshake);
    EXPECT_FALSE(dcb.outxCtsFlow);
    ASSERT_EQ(port->DisableFlow(FlowKind::DtrDsr), 0);
    dcb = fake->DeviceControl();
    EXPECT_FALSE(dcb.outxDsrFlow);
    EXPECT_EQ(dcb.dtrControl, DtrControl::Enable);
    EXPECT_EQ(dcb.rtsControl, RtsControl::Enable);

    // RTS/CTS toggles rtsControl between Handshake and Enable.
    ASSERT_EQ(port->EnableFlow(FlowKind::RtsCts), 0);
    EXPECT_EQ(fake->DeviceControl().rtsControl, RtsControl::Handshake);
    ASSERT_EQ(port->DisableFlow(FlowKind::RtsCts), 0);
    EXPECT_EQ(fake->DeviceControl().rtsControl, RtsControl::Enable);
}

TEST_F(SerialPortTest, AnUnknownKindWritesTheSettingsUnchanged) {
    OpenWith();
    const DeviceControl before = fake->DeviceControl();
    // Kind 9 passes every check, writes the settings back once unchanged and returns 0, while
    // IsFlowOn reports it as off.
    EXPECT_EQ(port->EnableFlow(static_cast<FlowKind>(9)), 0);
    EXPECT_EQ(fake->CallCount("SetState"), 1);
    EXPECT_EQ(fake->DeviceControl(), before);
    EXPECT_FALSE(port->IsFlowOn(static_cast<FlowKind>(9)));
}

TEST_F(SerialPortTest, FlowFailuresOfTheDriver) {
    OpenWith();
    fake->FailCall("SetState");
    // A refused write gives kFlowWriteFailed, and a refused read gives kFlowNotReadable; IsFlowOn
    // then reports false.
    EXPECT_EQ(port->EnableFlow(FlowKind::RtsCts), CSerialPort::kFlowWriteFailed);
    fake->FailCall("GetState");
    EXPECT_EQ(port->EnableFlow(FlowKind::RtsCts), CSerialPort::kFlowNotReadable);
    EXPECT_FALSE(port->IsFlowOn(FlowKind::XonXoff));
}

// on1, on2 and on3 are the expected IsFlowOn results for XON/XOFF, DTR/DSR and RTS/CTS.
struct FlowStateCase {
    const char* what;
    bool outX, inX, outxDsrFlow;
    DtrControl dtr;
    RtsControl rts;
    bool on1, on2, on3;
};

TEST_F(SerialPortTest, IsFlowOnCountsTheStrongerKindsAsOn) {
    OpenWith();
    // The settings are read again on each call. RTS handshake alone counts all three kinds as on.
    // DTR handshake with outxDsrFlow counts XON/XOFF and DTR/DSR as on. XON/XOFF needs both outX
    // and inX, and outxDsrFlow without DTR handshake counts as nothing.
    const FlowStateCase cases[] = {
        {"none", false, false, false, DtrControl::Enable, RtsControl::Enable, false, false, false},
        {"RTS only", false, false, false, DtrControl::Enable, RtsControl::Handshake, true, true,
         true},
        {"DTR/DSR only", false, false, true, DtrControl::Handshake, RtsControl::Enable, true, true,
         false},
        {"DSR without DTR handshake", false, false, true, DtrControl::Enable, RtsControl::Enable,
         false, false, false},
        {"XON/XOFF", true, true, false, DtrControl::Enable, RtsControl::Enable, true, false, false},
        {"XON out only", true, false, false, DtrControl::Enable, RtsControl::Enable, false, false,
         false},
    };
    for (const FlowStateCase& c : cases) {
        DeviceControl dcb = fake->DeviceControl();
        dcb.outX = c.outX;
        dcb.inX = c.inX;
        dcb.outxDsrFlow = c.outxDsrFlow;
        dcb.dtrControl = c.dtr;
        dcb.rtsControl = c.rts;
        fake->SetDeviceControl(dcb);
        EXPECT_EQ(port->IsFlowOn(FlowKind::XonXoff), c.on1) << c.what;
        EXPECT_EQ(port->IsFlowOn(FlowKind::DtrDsr), c.on2) << c.what;
        EXPECT_EQ(port->IsFlowOn(FlowKind::RtsCts), c.on3) << c.what;
    }
}

TEST_F(SerialPortTest, ReadOnAnEmptyQueueReturnsAtOnceWithNothing) {
    OpenWith();
    std::uint8_t buffer[4] = {};
    // Starts at 99 so the test shows Read setting it to 0 on an empty queue.
    std::size_t got = 99;
    EXPECT_TRUE(port->Read(buffer, 1, got));
    EXPECT_EQ(got, 0u);
    fake->Deliver("ab");
    EXPECT_TRUE(port->Read(buffer, 3, got));
    EXPECT_EQ(got, 0u) << "a read waits until all requested bytes are there";
    // The two bytes left by the three-byte request are still queued, so this read gets both.
    EXPECT_TRUE(port->Read(buffer, 2, got));
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(buffer[1], 'b');
}

TEST_F(SerialPortTest, ReadFailsOnADeviceError) {
    OpenWith();
    std::uint8_t byte = 0;
    std::size_t got = 0;
    fake->HangUp();
    // After HangUp, Read returns false instead of true with 0 bytes.
    EXPECT_FALSE(port->Read(&byte, 1, got));
}

TEST_F(SerialPortTest, WriteHandsEveryByteToTheDriver) {
    OpenWith();
    // Holds a NUL, a line feed and 0xFF. The std::string built with explicit length 3 keeps the
    // NUL in the comparison.
    const std::uint8_t bytes[] = {0x00, 0x0A, 0xFF};
    std::size_t written = 0;
    EXPECT_TRUE(port->Write(bytes, 3, written));
    EXPECT_EQ(written, 3u);
    ASSERT_EQ(fake->Writes().size(), 1u);
    EXPECT_EQ(fake->Writes()[0], std::string("\x00\x0A\xFF", 3));
    fake->FailWrite(2);
    // With FailWrite(2) set on the fake, Write returns false.
    EXPECT_FALSE(port->Write(bytes, 3, written));
}

TEST_F(SerialPortTest, CloseReleasesTheDriverOnce) {
    OpenWith();
    port->Close();
    // The second Close is a no-op, so the driver's Close runs once and Properties() goes back to
    // null.
    port->Close();
    EXPECT_EQ(fake->CallCount("Close"), 1);
    EXPECT_EQ(port->Properties(), nullptr);
    EXPECT_FALSE(port->IsOpen());
}

// A device that takes the change without error and keeps one setting as it was: the port reads
// the settings back and names the one missing, for the line settings and for flow control.
struct DroppedCase {
    const char* field;
    SerialParams params; // applied first
    FlowKind flow;       // then switched on, when `flowOn`
    bool flowOn;
    int result; // of SetParams, or of EnableFlow when `flowOn`
    const char* refused;
};

TEST(SerialPortReadBack, ASettingTheDeviceDroppedFailsAndIsNamed) {
    // Each case starts from 9600 baud, no parity, 8 data bits and one stop bit, so every requested
    // value differs from the start. Dropping inX alone fails XON/XOFF, and dropping outxDsrFlow
    // alone fails DTR/DSR.
    const DroppedCase cases[] = {
        {"baudRate",
         {19200, 3, 8, 1},
         FlowKind::XonXoff,
         false,
         CSerialPort::kParamsNotTaken,
         "speed 19200"},
        {"byteSize",
         {9600, 3, 7, 1},
         FlowKind::XonXoff,
         false,
         CSerialPort::kParamsNotTaken,
         "data bits 7"},
        {"parity",
         {9600, 2, 8, 1},
         FlowKind::XonXoff,
         false,
         CSerialPort::kParamsNotTaken,
         "parity even"},
        {"parity",
         {9600, 1, 8, 1},
         FlowKind::XonXoff,
         false,
         CSerialPort::kParamsNotTaken,
         "parity odd"},
        {"stopBits",
         {9600, 3, 8, 2},
         FlowKind::XonXoff,
         false,
         CSerialPort::kParamsNotTaken,
         "stop bits 2"},
        {"stopBits",
         {9600, 3, 5, 15},
         FlowKind::XonXoff,
         false,
         CSerialPort::kParamsNotTaken,
         "stop bits 1.5"},
        {"inX",
         {9600, 3, 8, 1},
         FlowKind::XonXoff,
         true,
         CSerialPort::kFlowNotTaken,
         "flow control XON/XOFF on"},
        {"rtsControl",
         {9600, 3, 8, 1},
         FlowKind::RtsCts,
         true,
         CSerialPort::kFlowNotTaken,
         "flow control RTS/CTS on"},
        {"outxDsrFlow",
         {9600, 3, 8, 1},
         FlowKind::DtrDsr,
         true,
         CSerialPort::kFlowNotTaken,
         "flow control DTR/DSR on"},
        // A setting the request leaves as it is cannot be missed.
        {"parity", {9600, 3, 8, 1}, FlowKind::XonXoff, false, CSerialPort::kParamsOk, ""},
    };
    for (const DroppedCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.refused);
        auto driver = std::make_unique<FakeCommDriver>();
        FakeCommDriver* fake = driver.get();
        DeviceControl start;
        start.baudRate = 9600;
        start.parity = Parity::None;
        start.stopBits = StopBits::One;
        start.byteSize = 8;
        fake->SetDeviceControl(start);
        fake->DropOnSet(c.field);
        CSerialPort port(std::move(driver));
        ASSERT_EQ(port.Open("COM1"), CSerialPort::kOpenOk);
        const int params = port.SetParams(c.params);
        // Line-setting cases end here. Flow cases go on only when SetParams was fully taken, so
        // the dropped flow field is the only miss.
        if (!c.flowOn) {
            EXPECT_EQ(params, c.result);
            EXPECT_EQ(port.RefusedSetting(), c.refused);
            continue;
        }
        ASSERT_EQ(params, CSerialPort::kParamsOk);
        EXPECT_EQ(port.EnableFlow(c.flow), c.result);
        EXPECT_EQ(port.RefusedSetting(), c.refused);
        // A later setting that the device takes does not hide the one it dropped.
        EXPECT_EQ(port.DisableFlow(FlowKind::XonXoff), CSerialPort::kFlowOk);
        EXPECT_EQ(port.RefusedSetting(), c.refused);
    }
}

} // namespace

/*
 * Checks the owner-side CLink calls that take or refuse work, with the link run pass by pass
 * through the fixture's Step. It then checks the serial open and the busy-control switch on fresh
 * links built over the fake driver. A refusal is judged by its return code and also by later
 * passes sending nothing of it. The open tests read back the device control block the fake holds
 * and count its named calls.
 */
#include "link/LinkFrame.h"
#include "link/LinkMessages.h"
#include "tests/link/LinkTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

using namespace std::chrono_literals;
using zelmor::link::CLink;
using zelmor::link::LinkState;
using zelmor::link::PortKind;
using zelmor::test::FakeCommDriver;
using zelmor::test::SteppedLinkTest;

namespace {

constexpr unsigned kSendComplete = 1065;

TEST_F(SteppedLinkTest, FrameLengthLimits) {
    // The first byte is the payload length, and 255 is its largest value, so 1 + 255 = 256 bytes
    // is the longest frame; the 257-byte buffer is refused and the state stays Idle.
    std::vector<std::uint8_t> frame(257, 0);
    frame[0] = 255;
    EXPECT_EQ(link->QueueFrame(frame.data(), 257), CLink::kFrameRefused);
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    EXPECT_EQ(link->QueueFrame(frame.data(), 256), CLink::kAccepted);
    EXPECT_EQ(link->GetState(), LinkState::Sending);
    link->Step();
    ASSERT_EQ(fake->Writes().size(), 1u);
    // Only the payload reaches the driver: the length byte is not written, so the 256-byte frame
    // gives a 255-byte write.
    EXPECT_EQ(fake->Writes()[0].size(), 255u);
}

TEST_F(SteppedLinkTest, MalformedFramesAreRefused) {
    // The length byte announces 5 payload bytes but only 2 follow; a size of 0 and a null pointer
    // are refused the same way, and StartFirmware applies the same check.
    const std::uint8_t promisesMore[] = {5, 'a', 'b'};
    EXPECT_EQ(link->QueueFrame(promisesMore, sizeof promisesMore), CLink::kFrameRefused);
    EXPECT_EQ(link->QueueFrame(promisesMore, 0), CLink::kFrameRefused);
    EXPECT_EQ(link->QueueFrame(nullptr, 3), CLink::kFrameRefused);
    EXPECT_EQ(link->StartFirmware(promisesMore, sizeof promisesMore), CLink::kFrameRefused);
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    // A lone zero length byte is a well-formed frame with an empty payload.
    const std::uint8_t empty[] = {0};
    EXPECT_EQ(link->QueueFrame(empty, 1), CLink::kAccepted);
}

TEST_F(SteppedLinkTest, ReceivingRefusesOtherTransfersWithoutChange) {
    ASSERT_EQ(link->StartReceive(), CLink::kAccepted);
    link->Step();
    ASSERT_EQ(link->GetState(), LinkState::ReceiveLines);
    EXPECT_EQ(Queue("001,00001\r\n"), CLink::kBusy);
    EXPECT_EQ(link->StartReceive(), CLink::kBusy);
    const auto start = zelmor::link::MakeLinkFrame("1\r\n");
    EXPECT_EQ(link->StartFirmware(start.data(), start.size()), CLink::kBusy);
    // The refused StartFirmware must not set the first-reply flag that an accepted one sets.
    EXPECT_FALSE(link->IsFirstReplyPending());
    EXPECT_EQ(link->GetState(), LinkState::ReceiveLines);
    EXPECT_EQ(link->StopReceive(), CLink::kAccepted);
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    // A pass from Idle would write anything the refused Queue had put in the send queue; the
    // single write is the request from the first pass.
    link->Step();
    EXPECT_EQ(fake->Writes().size(), 1u) << "only the request went out";
}

TEST_F(SteppedLinkTest, StopReceiveOutsideReceptionIsRefused) {
    EXPECT_EQ(link->StopReceive(), CLink::kBusy);
    ASSERT_EQ(Queue("x"), CLink::kAccepted);
    EXPECT_EQ(link->StopReceive(), CLink::kBusy);
    EXPECT_EQ(link->GetState(), LinkState::Sending);
}

TEST_F(SteppedLinkTest, AFullSendQueueReportsBusyAndLosesNothing) {
    // 255 frames fill the queue; the next one gets kBusy instead of displacing a queued frame.
    for (int i = 0; i < 255; ++i) {
        ASSERT_EQ(Queue(std::to_string(i)), CLink::kAccepted) << i;
    }
    EXPECT_EQ(Queue("lost?"), CLink::kBusy);
    // Each pass writes one frame, so 255 passes empty the queue in order and the batch ends with a
    // single kSendComplete, not one per frame.
    for (int i = 0; i < 255; ++i) {
        StepAfterGap();
    }
    const auto writes = fake->Writes();
    ASSERT_EQ(writes.size(), 255u);
    EXPECT_EQ(writes.front(), "0");
    EXPECT_EQ(writes.back(), "254");
    EXPECT_EQ(owner.Messages(), std::vector<unsigned>{kSendComplete});
    EXPECT_EQ(link->GetState(), LinkState::Idle);
}

TEST_F(SteppedLinkTest, FirmwareOperationsNeedTheirStates) {
    const auto frame = zelmor::link::MakeLinkFrame("block");
    EXPECT_EQ(link->SendFirmwareFrame(frame.data(), frame.size()), CLink::kBusy);
    EXPECT_EQ(link->AwaitReply(), CLink::kBusy);
    EXPECT_EQ(link->AwaitFirstReply(), CLink::kBusy);
    // A stop request is accepted with no transfer running and only sets the flag; the
    // StartFirmware below clears it, so an old request cannot end the new transfer.
    EXPECT_EQ(link->RequestFirmwareStop(), CLink::kAccepted);
    EXPECT_TRUE(link->IsFwStopRequested());
    const auto start = zelmor::link::MakeLinkFrame("1\r\n");
    ASSERT_EQ(link->StartFirmware(start.data(), start.size()), CLink::kAccepted);
    EXPECT_TRUE(link->IsFirstReplyPending());
    EXPECT_FALSE(link->IsFwStopRequested()) << "a new transfer forgets an old stop request";
    EXPECT_EQ(link->GetState(), LinkState::FirmwareSend);
    EXPECT_EQ(link->StartFirmware(start.data(), start.size()), CLink::kBusy);
    EXPECT_EQ(link->SendFirmwareFrame(frame.data(), frame.size()), CLink::kBusy);
    EXPECT_EQ(Queue("x"), CLink::kBusy);
    EXPECT_EQ(link->StartReceive(), CLink::kBusy);
}

TEST_F(SteppedLinkTest, ASecondOpenChangesNothing) {
    EXPECT_EQ(link->OpenSerial("COM2"), 0);
    EXPECT_EQ(link->GetPortKind(), PortKind::Serial);
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    EXPECT_EQ(fake->CallCount("Open"), 1);
}

// Holds a link that has not been opened; fake points into the driver the link owns, so it is valid
// only while link lives.
struct OpenedLink {
    FakeCommDriver* fake = nullptr;
    std::unique_ptr<CLink> link;
};

OpenedLink MakeLink() {
    OpenedLink result;
    auto driver = std::make_unique<FakeCommDriver>();
    result.fake = driver.get();
    result.link = std::make_unique<CLink>(std::move(driver));
    return result;
}

TEST(LinkOpen, UsesTheStoredSerialValues) {
    OpenedLink l = MakeLink();
    // The arguments are name, speed, parity code, data bits and stop bits; here parity code 1
    // becomes Odd and a stop count of 2 becomes StopBits::Two.
    EXPECT_EQ(l.link->SetSerialParams("COM3", 38400, 1, 7, 2), 1);
    l.link->SetPortKind(PortKind::Serial);
    ASSERT_EQ(l.link->OpenSerial(), 1);
    EXPECT_EQ(l.fake->OpenedName(), "COM3");
    const auto dcb = l.fake->DeviceControl();
    EXPECT_EQ(dcb.baudRate, 38400u);
    EXPECT_EQ(dcb.parity, zelmor::comm::Parity::Odd);
    EXPECT_EQ(dcb.byteSize, 7);
    EXPECT_EQ(dcb.stopBits, zelmor::comm::StopBits::Two);
    EXPECT_EQ(l.link->GetState(), LinkState::Idle);
    EXPECT_EQ(l.link->GetRunState(), CLink::RunState::Running);
    // After a good open the worker runs and blocks in the driver's wait for input.
    EXPECT_TRUE(l.fake->WaitForBlockedWait(true)) << "the worker waits for the printer";
}

TEST(LinkOpen, DefaultsAreCom1At19200EvenEightOne) {
    OpenedLink l = MakeLink();
    ASSERT_EQ(l.link->OpenSerial(), 1);
    EXPECT_EQ(l.fake->OpenedName(), "COM1");
    const auto dcb = l.fake->DeviceControl();
    EXPECT_EQ(dcb.baudRate, 19200u);
    EXPECT_EQ(dcb.parity, zelmor::comm::Parity::Even);
    EXPECT_EQ(dcb.byteSize, 8);
    EXPECT_EQ(dcb.stopBits, zelmor::comm::StopBits::One);
}

TEST(LinkOpen, ANameGivenToOpenReplacesTheStoredOne) {
    OpenedLink l = MakeLink();
    l.link->SetSerialParams("COM3", 9600, 3, 8, 1);
    ASSERT_EQ(l.link->OpenSerial("COM5"), 1);
    EXPECT_EQ(l.fake->OpenedName(), "COM5");
}

TEST(LinkOpen, AFailedOpenLeavesTheWorkerSuspendedAndStopRunsNoStep) {
    struct Case {
        const char* what;
        const char* portName;
        const char* failingCall;
        std::uint32_t baud;
    };
    // Each case fails at a different point: the name check, the driver's Open or SetState, or a
    // speed the link's table does not hold; a null failingCall makes the fake fail nothing, so the
    // link itself must refuse.
    const Case cases[] = {
        {"empty name", "", nullptr, 19200},
        {"bad name", "LPT1", nullptr, 19200},
        {"device refused", "COM1", "Open", 19200},
        {"settings refused", "COM1", "SetState", 19200},
        {"speed outside the table", "COM1", nullptr, 12345},
    };
    for (const Case& c : cases) {
        OpenedLink l = MakeLink();
        if (c.failingCall != nullptr) {
            l.fake->FailCall(c.failingCall);
        }
        l.link->SetPortKind(PortKind::Serial);
        l.link->SetSerialParams(c.portName, c.baud, 2, 8, 1);
        EXPECT_EQ(l.link->OpenSerial(), 0) << c.what;
        // Whatever the cause, a failed open returns 0 and leaves the port kind None, the state
        // Closed and the worker Suspended.
        EXPECT_EQ(l.link->GetPortKind(), PortKind::None) << c.what;
        EXPECT_EQ(l.link->GetState(), LinkState::Closed) << c.what;
        EXPECT_EQ(l.link->GetRunState(), CLink::RunState::Suspended) << c.what;
        // A pass would poll the driver for input, so an unchanged poll count shows Stop ended the
        // suspended worker without letting it run one.
        const int pollsBeforeStop = l.fake->ReadPolls();
        l.link->Stop();
        EXPECT_EQ(l.link->GetRunState(), CLink::RunState::None) << c.what;
        EXPECT_EQ(l.fake->ReadPolls(), pollsBeforeStop) << c.what << ": a step ran";
        EXPECT_EQ(l.fake->WriteAttempts(), 0) << c.what;
    }
}

struct BusyCase {
    const char* what;
    bool xon, dsr, rtsHandshake; // flow control on before the call
    int code;
    bool expectXon, expectDsr, expectRts;
};

TEST(LinkBusyControl, SwitchesToTheChosenKindOnly) {
    // Codes 0 to 3 pick none, XON/XOFF, DTR/DSR and RTS/CTS; choosing one clears the others, and
    // DTR/DSR is expected with RTS handshaking on as well.
    const BusyCase cases[] = {
        {"none from nothing", false, false, false, 0, false, false, false},
        {"none from RTS", false, false, true, 0, false, false, false},
        {"none from all", true, true, true, 0, false, false, false},
        {"XON/XOFF from nothing", false, false, false, 1, true, false, false},
        {"XON/XOFF from DTR/DSR", false, true, true, 1, true, false, false},
        {"DTR/DSR from XON/XOFF", true, false, false, 2, false, true, true},
        {"RTS/CTS from XON/XOFF", true, false, false, 3, false, false, true},
        {"RTS/CTS already on", false, false, true, 3, false, false, true},
        {"unknown code changes nothing", true, false, false, 4, true, false, false},
        {"negative code changes nothing", true, false, false, -1, true, false, false},
    };
    for (const BusyCase& c : cases) {
        OpenedLink l = MakeLink();
        auto dcb = l.fake->DeviceControl();
        // The fake's control block is set before the open, so each case starts from its own mix of
        // flow-control settings.
        dcb.outX = dcb.inX = dcb.txContinueOnXoff = c.xon;
        dcb.outxDsrFlow = c.dsr;
        dcb.dtrControl =
            c.dsr ? zelmor::comm::DtrControl::Handshake : zelmor::comm::DtrControl::Enable;
        dcb.rtsControl =
            c.rtsHandshake ? zelmor::comm::RtsControl::Handshake : zelmor::comm::RtsControl::Enable;
        l.fake->SetDeviceControl(dcb);
        ASSERT_EQ(l.link->OpenSerial(), 1);
        // SetState calls are counted from after the open, so only writes made by SetBusyControl
        // are compared.
        const int writesBefore = l.fake->CallCount("SetState");
        l.link->SetBusyControl(c.code);
        const auto after = l.fake->DeviceControl();
        EXPECT_EQ(after.outX && after.inX, c.expectXon) << c.what;
        EXPECT_EQ(after.outxDsrFlow, c.expectDsr) << c.what;
        EXPECT_EQ(after.rtsControl == zelmor::comm::RtsControl::Handshake, c.expectRts) << c.what;
        // Codes outside 0 to 3 must not even write the settings back to the port.
        if (c.code < 0 || c.code > 3) {
            EXPECT_EQ(l.fake->CallCount("SetState"), writesBefore) << c.what;
        }
    }
}

TEST(LinkBusyControl, OnAPortThatDidNotOpenChangesNothing) {
    OpenedLink l = MakeLink();
    l.fake->FailCall("Open");
    ASSERT_EQ(l.link->OpenSerial(), 0);
    l.link->SetBusyControl(1);
    EXPECT_EQ(l.fake->CallCount("GetState"), 0);
    EXPECT_EQ(l.fake->CallCount("SetState"), 0);
}

} // namespace

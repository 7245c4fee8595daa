// The answer handed to the listening worker before the printer's reply: what goes out for each
// reply, what is reported, and the interleavings of the hand-over with the worker's read.

#include "link/LinkFrame.h"
#include "link/LinkMessages.h"
#include "tests/link/HandOffGate.h"
#include "tests/link/LinkTestSupport.h"

#include <future>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using zelmor::link::CLink;
using zelmor::link::HandOff;
using zelmor::link::LinkState;
using zelmor::link::PortKind;
using zelmor::test::FakeCommDriver;
using zelmor::test::HandOffGate;
using zelmor::test::RecordingOwner;
using zelmor::test::SteppedLinkTest;
using zelmor::test::TraceCapture;

namespace {

// Restated on purpose, so that a change of the wire bytes or the table shows here.
constexpr unsigned kFwReply = 1045;
constexpr unsigned kFwBlockSent = 1046;
constexpr unsigned kFwLinkError = 1048;
constexpr std::intptr_t kAnswered = 1;
const std::string kAck = "\x06";
const std::string kNak = "\x15";
const std::string kCan = "\x18";

using Writes = std::vector<std::string>;

class AnswerAhead : public SteppedLinkTest {
protected:
    // Start command out, first NAK in, `block` written; the worker listens for its reply.
    void ListenAfter(const std::string& block) {
        const auto start = zelmor::link::MakeLinkFrame("1\r\n");
        ASSERT_EQ(link->StartFirmware(start.data(), start.size()), CLink::kAccepted);
        link->Step();
        ASSERT_EQ(link->AwaitFirstReply(), CLink::kAccepted);
        fake->Deliver(kNak);
        link->Step();
        const auto frame = zelmor::link::MakeLinkFrame(block);
        ASSERT_EQ(link->SendFirmwareFrame(frame.data(), frame.size()), CLink::kAccepted);
        link->Step();
        ASSERT_EQ(link->AwaitReply(), CLink::kAccepted);
        ASSERT_EQ(link->GetState(), LinkState::FirmwareListen);
        owner.Clear();
    }
    int Answer(const std::string& payload, bool resendOnNak = true) {
        const auto frame = zelmor::link::MakeLinkFrame(payload);
        return link->AnswerNextReply(frame.data(), frame.size(), resendOnNak);
    }
    // The printer's reply, and the pass that reads it.
    void Reply(const std::string& byte) {
        fake->Deliver(byte);
        link->Step();
    }
    [[nodiscard]] RecordingOwner::Report Last() const { return owner.Reports().back(); }
};

TEST_F(AnswerAhead, AnAckWritesTheNextFrameAtOnceAndListensForItsReply) {
    ListenAfter("block 1");
    ASSERT_EQ(Answer("block 2"), CLink::kAccepted);
    EXPECT_EQ(link->GetState(), LinkState::FirmwareAnswerReady);
    link->Step();
    EXPECT_EQ(fake->Writes().back(), "block 1") << "nothing goes out before the reply";
    Reply(kAck);
    EXPECT_EQ(fake->Writes(), (Writes{"1\r\n", "block 1", "block 2"}));
    ASSERT_EQ(owner.Reports().size(), 1u);
    EXPECT_EQ(Last().message, kFwReply);
    EXPECT_EQ(Last().wParam, 0x06u);
    EXPECT_EQ(Last().lParam, kAnswered);
    EXPECT_EQ(link->GetState(), LinkState::FirmwareListen);
    // The next reply without an answer handed over is the owner's again.
    Reply(kAck);
    EXPECT_EQ(fake->Writes().size(), 3u);
    EXPECT_EQ(Last().lParam, 0);
    EXPECT_EQ(link->GetState(), LinkState::FirmwareHold);
}

TEST_F(AnswerAhead, ANakWritesTheLastFrameAgainOnlyWhenAllowed) {
    ListenAfter("block 1");
    ASSERT_EQ(Answer("block 2", true), CLink::kAccepted);
    Reply(kNak);
    EXPECT_EQ(fake->Writes(), (Writes{"1\r\n", "block 1", "block 1"}));
    EXPECT_EQ(Last().lParam, kAnswered);
    ASSERT_EQ(Answer("block 2", false), CLink::kAccepted);
    Reply(kNak);
    EXPECT_EQ(fake->Writes().size(), 3u) << "a resend the owner did not allow";
    EXPECT_EQ(Last().wParam, 0x15u);
    EXPECT_EQ(Last().lParam, 0);
    EXPECT_EQ(link->GetState(), LinkState::FirmwareHold);
}

TEST_F(AnswerAhead, OtherRepliesAreTheOwnersAndDropTheAnswer) {
    for (const std::string& reply : {kCan, std::string("?")}) {
        SCOPED_TRACE(static_cast<int>(reply[0]));
        ListenAfter("block 1");
        ASSERT_EQ(Answer("block 2"), CLink::kAccepted);
        const std::size_t written = fake->Writes().size();
        Reply(reply);
        EXPECT_EQ(fake->Writes().size(), written);
        EXPECT_EQ(Last().wParam, static_cast<std::uintptr_t>(static_cast<std::uint8_t>(reply[0])));
        EXPECT_EQ(Last().lParam, 0);
        ASSERT_EQ(link->GetState(), LinkState::FirmwareHold);
        // A later ACK in a plain listen finds no answer left over.
        ASSERT_EQ(link->AwaitReply(), CLink::kAccepted);
        Reply(kAck);
        EXPECT_EQ(fake->Writes().size(), written);
        link->RequestFirmwareStop();
        link->Step();
        ASSERT_EQ(link->GetState(), LinkState::Idle);
    }
}

TEST_F(AnswerAhead, AfterAStopRequestNothingIsWrittenAndTheLinkGoesIdle) {
    ListenAfter("block 1");
    ASSERT_EQ(Answer("block 2"), CLink::kAccepted);
    link->RequestFirmwareStop();
    Reply(kAck);
    EXPECT_EQ(fake->Writes().back(), "block 1");
    EXPECT_EQ(Last().lParam, 0);
    link->Step();
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    EXPECT_EQ(Answer("late"), CLink::kBusy);
}

TEST_F(AnswerAhead, AStopRequestEndsTheWaitOfAnAnswerForASilentPrinter) {
    ListenAfter("block 1");
    ASSERT_EQ(Answer("block 2"), CLink::kAccepted);
    link->RequestFirmwareStop();
    link->Step();
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    EXPECT_EQ(fake->Writes().back(), "block 1");
}

TEST_F(AnswerAhead, IsTakenOnlyWhileTheWorkerListensForAFramesReply) {
    const auto start = zelmor::link::MakeLinkFrame("1\r\n");
    EXPECT_EQ(Answer("block"), CLink::kBusy) << "Idle";
    ASSERT_EQ(link->StartFirmware(start.data(), start.size()), CLink::kAccepted);
    link->Step();
    EXPECT_EQ(Answer("block"), CLink::kBusy) << "FirmwareHold";
    ASSERT_EQ(link->AwaitFirstReply(), CLink::kAccepted);
    EXPECT_EQ(Answer("block"), CLink::kBusy) << "every byte before the first NAK is the owner's";
    fake->Deliver(kNak);
    link->Step();
    const auto block = zelmor::link::MakeLinkFrame("block 1");
    ASSERT_EQ(link->SendFirmwareFrame(block.data(), block.size()), CLink::kAccepted);
    link->Step();
    ASSERT_EQ(link->AwaitReply(), CLink::kAccepted);
    EXPECT_EQ(link->AnswerNextReply(nullptr, 0, true), CLink::kFrameRefused);
    ASSERT_EQ(Answer("block 2"), CLink::kAccepted);
    EXPECT_EQ(Answer("block 3"), CLink::kBusy) << "one answer at a time";
    Reply(kAck);
    EXPECT_EQ(fake->Writes().back(), "block 2");
}

TEST_F(AnswerAhead, AFailedWriteOfTheAnswerReportsTheReplyAndALinkError) {
    ListenAfter("block 1");
    fake->FailWrite(3);
    ASSERT_EQ(Answer("block 2"), CLink::kAccepted);
    Reply(kAck);
    std::vector<unsigned> messages = owner.Messages();
    EXPECT_EQ(messages, (std::vector<unsigned>{kFwReply, kFwLinkError}));
    EXPECT_EQ(owner.Reports()[0].lParam, kAnswered);
    EXPECT_EQ(link->GetState(), LinkState::FirmwareHold);
}

TEST_F(AnswerAhead, TheAnswerIsTracedLikeEveryWrittenFrame) {
    TraceCapture trace;
    ListenAfter("block 1");
    trace.Clear();
    ASSERT_EQ(Answer(std::string("\x01\x02", 2)), CLink::kAccepted);
    Reply(kAck);
    EXPECT_EQ(trace.Text(), "01 02 \n");
}

// Both threads of an open link, one of them held at a named point.
class AnswerHandOff : public ::testing::Test {
protected:
    void SetUp() override {
        auto driver = std::make_unique<FakeCommDriver>();
        fake = driver.get();
        link = std::make_unique<CLink>(std::move(driver));
        link->SetOwner(&owner);
        link->SetHandOffHook(&gate);
        link->SetPortKind(PortKind::Serial);
        ASSERT_EQ(link->OpenSerial("COM1"), 1);
        const auto start = zelmor::link::MakeLinkFrame("1\r\n");
        ASSERT_EQ(link->StartFirmware(start.data(), start.size()), CLink::kAccepted);
        ASSERT_TRUE(owner.WaitFor(kFwBlockSent));
        ASSERT_EQ(link->AwaitFirstReply(), CLink::kAccepted);
        fake->Deliver(kNak);
        ASSERT_TRUE(owner.WaitFor(kFwReply));
        const auto block = zelmor::link::MakeLinkFrame("block 1");
        ASSERT_EQ(link->SendFirmwareFrame(block.data(), block.size()), CLink::kAccepted);
        ASSERT_TRUE(owner.WaitFor(kFwBlockSent, 2));
        ASSERT_TRUE(WaitForState(LinkState::FirmwareHold));
        ASSERT_EQ(link->AwaitReply(), CLink::kAccepted);
        owner.Clear();
    }
    void TearDown() override {
        gate.ReleaseAll();
        EXPECT_TRUE(link->Stop());
        EXPECT_FALSE(gate.Overran());
    }
    bool WaitForState(LinkState state) {
        return fake->WaitUntil([&](const FakeCommDriver&) { return link->GetState() == state; });
    }
    std::future<int> AnswerOnOwnerThread(const std::string& payload) {
        return std::async(std::launch::async, [this, payload] {
            const auto frame = zelmor::link::MakeLinkFrame(payload);
            return link->AnswerNextReply(frame.data(), frame.size(), true);
        });
    }
    static bool Returned(std::future<int>& call) {
        return call.wait_for(5s) == std::future_status::ready;
    }

    FakeCommDriver* fake = nullptr;
    RecordingOwner owner;
    HandOffGate gate;
    std::unique_ptr<CLink> link;
};

// The ACK is read just before the answer is handed over: the worker looks at the state after
// the byte came, so the answer is still this ACK's, and goes out at once.
TEST_F(AnswerHandOff, AnAnswerHandedOverWhileTheAckIsReadIsWritten) {
    gate.Hold(HandOff::ReplyRead);
    fake->Deliver(kAck);
    ASSERT_TRUE(gate.WaitUntilHeld(HandOff::ReplyRead));
    auto answered = AnswerOnOwnerThread("block 2");
    ASSERT_TRUE(Returned(answered));
    EXPECT_EQ(answered.get(), CLink::kAccepted);
    gate.Release(HandOff::ReplyRead);
    ASSERT_TRUE(owner.WaitFor(kFwReply));
    EXPECT_EQ(owner.Reports()[0].lParam, kAnswered);
    // The reply is reported as its answer goes out, not after.
    ASSERT_TRUE(fake->WaitUntil([](const FakeCommDriver& f) { return f.Writes().size() == 3; }));
    EXPECT_EQ(fake->Writes().back(), "block 2");
    EXPECT_TRUE(WaitForState(LinkState::FirmwareListen));
}

// The worker takes the reply while the owner has stored its answer but not yet handed it over:
// the reply is reported plainly, the hand-over is refused, and the answer never goes out, so
// the owner's own answer to the report is the only one.
TEST_F(AnswerHandOff, AnAnswerStoredAfterTheReplyWasTakenIsRefusedAndNeverWritten) {
    gate.Hold(HandOff::AnswerStored);
    auto answered = AnswerOnOwnerThread("block 2");
    ASSERT_TRUE(gate.WaitUntilHeld(HandOff::AnswerStored));
    fake->Deliver(kAck);
    ASSERT_TRUE(owner.WaitFor(kFwReply));
    ASSERT_TRUE(WaitForState(LinkState::FirmwareHold));
    gate.Release(HandOff::AnswerStored);
    ASSERT_TRUE(Returned(answered));
    EXPECT_EQ(answered.get(), CLink::kBusy);
    EXPECT_EQ(owner.Reports()[0].lParam, 0);
    EXPECT_EQ(fake->Writes().back(), "block 1");
    EXPECT_EQ(link->GetState(), LinkState::FirmwareHold) << "no listen for a reply that came";
}

// The owner's stop request reaches a worker that has the ACK in hand and an answer ready.
TEST_F(AnswerHandOff, AStopRequestedWhileTheAckIsReadKeepsTheAnswerBack) {
    const auto frame = zelmor::link::MakeLinkFrame("block 2");
    ASSERT_EQ(link->AnswerNextReply(frame.data(), frame.size(), true), CLink::kAccepted);
    gate.Hold(HandOff::ReplyRead);
    fake->Deliver(kAck);
    ASSERT_TRUE(gate.WaitUntilHeld(HandOff::ReplyRead));
    link->RequestFirmwareStop();
    gate.Release(HandOff::ReplyRead);
    ASSERT_TRUE(WaitForState(LinkState::Idle));
    EXPECT_EQ(fake->Writes().back(), "block 1");
    EXPECT_EQ(owner.Reports()[0].lParam, 0);
}

} // namespace

// The hand-offs between the owner's thread and the worker, each interleaving forced by holding
// one thread at a named point while the other runs.

#include "link/LinkFrame.h"
#include "link/SharedLinkState.h"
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
using zelmor::link::SharedLinkState;
using zelmor::test::FakeCommDriver;
using zelmor::test::HandOffGate;
using zelmor::test::RecordingOwner;

namespace {

constexpr unsigned kFwReply = 1045;
constexpr unsigned kFwBlockSent = 1046;
constexpr unsigned kSendComplete = 1065;

using Messages = std::vector<unsigned>;
using Writes = std::vector<std::string>;

// An open link over the fake driver whose threads the gate can hold.
class LinkHandOff : public ::testing::Test {
protected:
    void SetUp() override {
        auto driver = std::make_unique<FakeCommDriver>();
        fake = driver.get();
        link = std::make_unique<CLink>(std::move(driver));
        link->SetOwner(&owner);
        link->SetHandOffHook(&gate);
        link->SetPortKind(PortKind::Serial);
        ASSERT_EQ(link->OpenSerial("COM1"), 1);
    }
    void TearDown() override {
        gate.ReleaseAll();
        if (auto line = owner.TakeHeldLine()) {
            line->Complete();
        }
        owner.HoldLines(false);
        EXPECT_TRUE(link->Stop());
        EXPECT_FALSE(gate.Overran());
    }

    int Queue(const std::string& payload) {
        const auto frame = zelmor::link::MakeLinkFrame(payload);
        return link->QueueFrame(frame.data(), frame.size());
    }
    // An owner call on a thread of its own, so that the gate can hold it.
    std::future<int> OnOwnerThread(std::function<int()> call) {
        return std::async(std::launch::async, std::move(call));
    }
    static bool Returned(std::future<int>& call) {
        return call.wait_for(5s) == std::future_status::ready;
    }
    bool WaitForState(LinkState state) {
        return fake->WaitUntil([&](const FakeCommDriver&) { return link->GetState() == state; });
    }

    FakeCommDriver* fake = nullptr;
    RecordingOwner owner;
    HandOffGate gate;
    std::unique_ptr<CLink> link;
};

// The owner puts its frame, the worker writes that frame and finds the queue empty, and only then
// does the owner publish Sending, just before the worker's swap to Idle. Every frame was
// written: the batch is complete, not failed.
TEST_F(LinkHandOff, APublishBetweenTheEmptyQueueAndTheSwapToIdleCompletesTheBatch) {
    fake->SetHoldWrites(true);
    ASSERT_EQ(Queue("A"), CLink::kAccepted);
    ASSERT_TRUE(fake->WaitForWriteHeld());
    gate.Hold(HandOff::FramePut);
    auto queued = OnOwnerThread([&] { return Queue("B"); });
    ASSERT_TRUE(gate.WaitUntilHeld(HandOff::FramePut));
    gate.Hold(HandOff::QueueFoundEmpty);
    fake->SetHoldWrites(false);
    ASSERT_TRUE(gate.WaitUntilHeld(HandOff::QueueFoundEmpty));
    EXPECT_EQ(fake->Writes(), (Writes{"A", "B"})) << "the worker took the owner's frame";
    gate.Release(HandOff::FramePut);
    ASSERT_TRUE(Returned(queued));
    EXPECT_EQ(queued.get(), CLink::kAccepted);
    gate.Release(HandOff::QueueFoundEmpty);
    ASSERT_TRUE(owner.WaitForReports(1));
    EXPECT_EQ(owner.Messages(), Messages{kSendComplete});
    EXPECT_TRUE(WaitForState(LinkState::Idle));
}

// The worker ends the batch before the owner publishes its frame, which the worker has already
// written: publishing Sending then would leave Sending with an empty queue, and a failure
// reported for a batch that went out whole.
TEST_F(LinkHandOff, APublishAfterTheBatchEndedLeavesNoSendingWithAnEmptyQueue) {
    fake->SetHoldWrites(true);
    ASSERT_EQ(Queue("A"), CLink::kAccepted);
    ASSERT_TRUE(fake->WaitForWriteHeld());
    gate.Hold(HandOff::FramePut);
    auto queued = OnOwnerThread([&] { return Queue("B"); });
    ASSERT_TRUE(gate.WaitUntilHeld(HandOff::FramePut));
    fake->SetHoldWrites(false);
    ASSERT_TRUE(owner.WaitFor(kSendComplete));
    EXPECT_EQ(fake->Writes(), (Writes{"A", "B"}));
    gate.Release(HandOff::FramePut);
    ASSERT_TRUE(Returned(queued));
    EXPECT_EQ(queued.get(), CLink::kAccepted);
    // The next transfer starts from Idle; a worker that found Sending with an empty queue first
    // would have reported the failure before it writes the request.
    ASSERT_EQ(link->StartReceive(), CLink::kAccepted);
    ASSERT_TRUE(fake->WaitUntil([](const FakeCommDriver& f) { return f.Writes().size() == 3; }));
    EXPECT_EQ(fake->Writes().back(), "0,0\r\n");
    EXPECT_EQ(owner.Messages(), Messages{kSendComplete});
}

// A firmware frame put while the worker acts on a stop request (taken between the put and the
// publish) is refused, and the queue is left as it was: no later batch sends it.
TEST_F(LinkHandOff, ARefusalAfterThePutLeavesTheQueueAsItWas) {
    const auto start = zelmor::link::MakeLinkFrame("1\r\n");
    ASSERT_EQ(link->StartFirmware(start.data(), start.size()), CLink::kAccepted);
    ASSERT_TRUE(owner.WaitFor(kFwBlockSent));
    fake->Deliver("\x15");
    ASSERT_TRUE(owner.WaitFor(kFwReply));
    const auto block1 = zelmor::link::MakeLinkFrame("block 1");
    ASSERT_EQ(link->SendFirmwareFrame(block1.data(), block1.size()), CLink::kAccepted);
    ASSERT_TRUE(owner.WaitFor(kFwBlockSent, 2));
    ASSERT_TRUE(WaitForState(LinkState::FirmwareHold));

    gate.Hold(HandOff::FramePut);
    const auto block2 = zelmor::link::MakeLinkFrame("block 2");
    auto sent =
        OnOwnerThread([&] { return link->SendFirmwareFrame(block2.data(), block2.size()); });
    ASSERT_TRUE(gate.WaitUntilHeld(HandOff::FramePut));
    // Stands in for a stop that the owner asked for just before it sent the frame.
    EXPECT_EQ(link->RequestFirmwareStop(), 0);
    ASSERT_TRUE(WaitForState(LinkState::Idle));
    gate.Release(HandOff::FramePut);
    ASSERT_TRUE(Returned(sent));
    EXPECT_EQ(sent.get(), CLink::kBusy);

    ASSERT_EQ(Queue("001,00001\r\n"), CLink::kAccepted);
    ASSERT_TRUE(owner.WaitFor(kSendComplete));
    EXPECT_EQ(fake->Writes(), (Writes{"1\r\n", "block 1", "001,00001\r\n"}));
}

// While the owner handles a received line the worker is in ReceiveLines: every transfer is
// refused there, and nothing of it is sent once reception has ended.
TEST_F(LinkHandOff, RefusalsWhileReceivingLeaveTheSendQueueAsItWas) {
    owner.HoldLines(true);
    ASSERT_EQ(link->StartReceive(), CLink::kAccepted);
    ASSERT_TRUE(fake->WaitUntil([](const FakeCommDriver& f) { return !f.Writes().empty(); }));
    fake->Deliver("999,00000\r\n");
    ASSERT_TRUE(owner.WaitForHeldLine());
    EXPECT_EQ(Queue("refused"), CLink::kBusy);
    const auto start = zelmor::link::MakeLinkFrame("1\r\n");
    EXPECT_EQ(link->StartFirmware(start.data(), start.size()), CLink::kBusy);
    EXPECT_EQ(link->GetState(), LinkState::ReceiveLines);
    EXPECT_EQ(link->StopReceive(), CLink::kAccepted);
    owner.TakeHeldLine()->Complete();
    ASSERT_EQ(Queue("002,00002\r\n"), CLink::kAccepted);
    ASSERT_TRUE(owner.WaitFor(kSendComplete));
    EXPECT_EQ(fake->Writes(), (Writes{"0,0\r\n", "002,00002\r\n"}));
}

// A stop requested while the worker is about to register a line, or has registered it and not
// yet waited for it, still ends the wait for the owner (who never handles the line here).
TEST_F(LinkHandOff, AStopBetweenRegisteringALineAndWaitingOnItEndsTheWait) {
    for (const HandOff point : {HandOff::LineRegistering, HandOff::LineRegistered}) {
        SCOPED_TRACE(point == HandOff::LineRegistering ? "before registering" : "registered");
        RecordingOwner silent;
        silent.HoldLines(true);
        auto driver = std::make_unique<FakeCommDriver>();
        FakeCommDriver* printer = driver.get();
        HandOffGate held;
        CLink receiving(std::move(driver));
        receiving.SetOwner(&silent);
        receiving.SetHandOffHook(&held);
        receiving.SetPortKind(PortKind::Serial);
        ASSERT_EQ(receiving.OpenSerial("COM1"), 1);
        held.Hold(point);
        ASSERT_EQ(receiving.StartReceive(), CLink::kAccepted);
        ASSERT_TRUE(
            printer->WaitUntil([](const FakeCommDriver& f) { return !f.Writes().empty(); }));
        printer->Deliver("001,00001\r\n");
        ASSERT_TRUE(held.WaitUntilHeld(point));
        auto stopped = std::async(std::launch::async, [&] { return receiving.Stop(); });
        ASSERT_TRUE(printer->WaitUntil([](const FakeCommDriver& f) { return f.Cancelled(); }));
        held.Release(point);
        const bool ended =
            stopped.wait_for(CLink::kStopBound + 1s) == std::future_status::ready && stopped.get();
        EXPECT_TRUE(ended) << "the worker still waits for the owner";
        if (auto line = silent.TakeHeldLine()) {
            EXPECT_TRUE(line->IsCancelled());
            line->Complete(); // lets a worker that missed the stop end
        }
    }
}

TEST(SharedLinkStateWord, ASwapWithAStaleCounterFails) {
    SharedLinkState word(LinkState::Sending);
    const SharedLinkState::Snapshot stale = word.Load();
    // The other thread changes the word without changing the state.
    ASSERT_TRUE(word.Replace(stale, LinkState::Sending));
    EXPECT_EQ(word.Get(), LinkState::Sending);
    EXPECT_FALSE(word.Replace(stale, LinkState::Idle));
    EXPECT_EQ(word.Get(), LinkState::Sending);
    const SharedLinkState::Snapshot fresh = word.Load();
    EXPECT_NE(fresh.generation, stale.generation);
    EXPECT_TRUE(word.Replace(fresh, LinkState::Idle));
    EXPECT_TRUE(word.Move(LinkState::Idle, LinkState::Sending)) << "Move takes any counter";
    EXPECT_FALSE(word.Move(LinkState::Idle, LinkState::Sending));
}

} // namespace

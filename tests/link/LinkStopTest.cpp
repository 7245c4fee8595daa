/*
 * Checks that CLink::Stop ends the link's worker within CLink::kStopBound whatever state and wait
 * the worker is in. It also checks what becomes of held writes and held lines when the link stops.
 * RunningLink builds a CLink over a FakeCommDriver, keeping a non-owning pointer to the fake so
 * the test can script the port, and a RecordingOwner that counts the messages the link posts. Each
 * stop case brings the worker into its wait, checks the state, times Stop, checks what the stop
 * left behind, and releases anything still blocked before the link is destroyed. The last test
 * shows three queued frames written as one batch that ends in a single completion message.
 */
#include "link/LinkFrame.h"
#include "tests/link/LinkTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace std::chrono_literals;
using zelmor::link::CLink;
using zelmor::link::LinkState;
using zelmor::link::PortKind;
using zelmor::test::FakeCommDriver;
using zelmor::test::RecordingOwner;

namespace {

// Message numbers the link posts to its owner; the tests only compare them with what
// RecordingOwner counted.
constexpr unsigned kFwReply = 1045;
constexpr unsigned kFwBlockSent = 1046;
constexpr unsigned kSendComplete = 1065;
constexpr unsigned kSendFailed = 1066;
constexpr unsigned kReceiveFailed = 1076;

// A link over the fake driver with its worker running at the normal pace.
struct RunningLink {
    RunningLink() {
        auto driver = std::make_unique<FakeCommDriver>();
        // Taken before the driver moves into the CLink, so the test can still script and inspect
        // the port the link now holds.
        fake = driver.get();
        link = std::make_unique<CLink>(std::move(driver));
        link->SetOwner(&owner);
        link->SetPortKind(PortKind::Serial);
    }
    // OpenSerial reports success as 1, while the other link calls in these tests report success as
    // 0.
    bool Open() { return link->OpenSerial("COM1") == 1; }
    int StartFirmware() {
        const auto start = zelmor::link::MakeLinkFrame("1\r\n");
        return link->StartFirmware(start.data(), start.size());
    }
    // Starts a reception and hands the printer's answer over once the request is out: bytes
    // that came earlier would be drained as stray input while the link is idle.
    bool Receive(const std::string& answer) {
        // Fails at once if StartReceive refuses; otherwise it waits until the fake has recorded
        // the worker's first write, the request, before the answer goes in.
        if (link->StartReceive() != 0 ||
            !fake->WaitUntil([](const FakeCommDriver& f) { return !f.Writes().empty(); })) {
            return false;
        }
        fake->Deliver(answer);
        return true;
    }
    bool WaitForState(LinkState state) {
        // The state is not an event of its own; the worker's read polls pace the look at it.
        return fake->WaitUntil([&](const FakeCommDriver&) { return link->GetState() == state; });
    }

    FakeCommDriver* fake = nullptr;
    RecordingOwner owner;
    std::unique_ptr<CLink> link;
    // The fake's wait count taken by the drain case just before Stop, so its check can prove that
    // no new wait began during the stop.
    int waitsBeforeStop = 0;
};

using WaitResult = zelmor::comm::CommDriver::WaitResult;

struct StopCase {
    // Label for SCOPED_TRACE, so that a failure names its case.
    const char* what;
    std::function<void(RunningLink&)> arrange; // ends with the worker inside the named wait
    // The state the link must report right before Stop is called.
    LinkState stateAtStop;
    std::function<void(RunningLink&)> stoppedInside; // shows that Stop ended that very wait
};

// The worker's wait on the port ended because of the stop, not before it.
void EndedTheWaitOnThePort(RunningLink& l) {
    // A Cancelled result, rather than a timeout or data, shows that the stop is what cut the wait
    // short.
    EXPECT_EQ(l.fake->LastWaitResult(), WaitResult::Cancelled);
}

// Each case brings the link into a state with the worker inside the wait that the case names,
// then stops it there.
TEST(LinkStop, EndsTheWorkerWithinTheBoundInEveryState) {
    const StopCase cases[] = {
        {"suspended after a failed open",
         [](RunningLink& l) {
             // The open fails, so the link stays Closed; Stop must still return promptly on a link
             // that never opened.
             l.fake->FailCall("Open");
             ASSERT_FALSE(l.Open());
         },
         LinkState::Closed,
         [](RunningLink& l) {
             EXPECT_EQ(l.fake->ReadPolls(), 0) << "no pass ran";
             EXPECT_EQ(l.fake->Waits(), 0);
         }},
        {"idle, waiting for the printer",
         [](RunningLink& l) {
             ASSERT_TRUE(l.Open());
             ASSERT_TRUE(l.fake->WaitForBlockedWait(true));
         },
         LinkState::Idle, EndedTheWaitOnThePort},
        {"sending, write held by flow control",
         [](RunningLink& l) {
             ASSERT_TRUE(l.Open());
             // Writes are held, so the queued frame's write blocks inside the driver until the
             // stop.
             l.fake->SetHoldWrites(true);
             const auto frame = zelmor::link::MakeLinkFrame("001,00001\r\n");
             ASSERT_EQ(l.link->QueueFrame(frame.data(), frame.size()), 0);
             ASSERT_TRUE(l.fake->WaitForWriteHeld());
         },
         LinkState::Sending,
         [](RunningLink& l) {
             EXPECT_TRUE(l.fake->Writes().empty()) << "the held write failed";
             // The stop turns the held write into exactly one send-failed message.
             EXPECT_EQ(l.owner.Count(kSendFailed), 1u);
         }},
        {"receiving, waiting for a silent printer",
         [](RunningLink& l) {
             ASSERT_TRUE(l.Open());
             ASSERT_EQ(l.link->StartReceive(), 0);
             ASSERT_TRUE(l.WaitForState(LinkState::ReceiveLines));
             ASSERT_TRUE(l.fake->WaitForBlockedWait(true));
         },
         LinkState::ReceiveLines, EndedTheWaitOnThePort},
        {"receiving, line waiting for the owner",
         [](RunningLink& l) {
             // The owner holds each line it is given, so the worker stays waiting for the owner to
             // finish the first line.
             l.owner.HoldLines(true);
             ASSERT_TRUE(l.Open());
             ASSERT_TRUE(l.Receive("001,00001\r\n"));
             ASSERT_TRUE(l.owner.WaitForHeldLine());
         },
         LinkState::ReceiveLines,
         [](RunningLink& l) {
             auto line = l.owner.TakeHeldLine();
             ASSERT_NE(line, nullptr);
             // The stop marks the held line cancelled but leaves completing it to the owner.
             EXPECT_TRUE(line->IsCancelled());
             EXPECT_FALSE(line->IsCompleted());
         }},
        {"draining a printer that never stops",
         [](RunningLink& l) {
             ASSERT_TRUE(l.Open());
             // Input that never ends makes the reception fail with kReceiveFailed, after which the
             // worker keeps reading in DrainInput.
             l.fake->SetEndlessInput(true);
             ASSERT_EQ(l.link->StartReceive(), 0);
             ASSERT_TRUE(l.owner.WaitFor(kReceiveFailed));
             // Reads go on after the failure: the worker is in the drain loop.
             const int polls = l.fake->ReadPolls();
             // A hundred more polls after the failure make sure the stop lands during the drain
             // and not during the failure itself.
             ASSERT_TRUE(l.fake->WaitForReadPolls(polls + 100));
             l.waitsBeforeStop = l.fake->Waits();
         },
         LinkState::DrainInput,
         [](RunningLink& l) {
             EXPECT_EQ(l.link->GetState(), LinkState::DrainInput) << "the drain was cut short";
             EXPECT_EQ(l.fake->Waits(), l.waitsBeforeStop) << "it never left the drain to wait";
         }},
        {"firmware hold, waiting for the owner",
         [](RunningLink& l) {
             ASSERT_TRUE(l.Open());
             ASSERT_EQ(l.StartFirmware(), 0);
             ASSERT_TRUE(l.owner.WaitFor(kFwBlockSent));
             // The printer's reply to the first firmware block, which the owner sees as kFwReply
             // before the next block is sent.
             l.fake->Deliver("\x15");
             ASSERT_TRUE(l.owner.WaitFor(kFwReply));
             const auto frame = zelmor::link::MakeLinkFrame("block");
             ASSERT_EQ(l.link->SendFirmwareFrame(frame.data(), frame.size()), 0);
             ASSERT_TRUE(l.owner.WaitFor(kFwBlockSent, 2));
             ASSERT_TRUE(l.fake->WaitForBlockedWait(false));
         },
         LinkState::FirmwareHold, EndedTheWaitOnThePort},
        {"firmware listen, waiting for a silent printer",
         [](RunningLink& l) {
             ASSERT_TRUE(l.Open());
             ASSERT_EQ(l.StartFirmware(), 0);
             ASSERT_TRUE(l.owner.WaitFor(kFwBlockSent));
             ASSERT_TRUE(l.WaitForState(LinkState::FirmwareListen));
             ASSERT_TRUE(l.fake->WaitForBlockedWait(true));
         },
         LinkState::FirmwareListen, EndedTheWaitOnThePort},
        {"firmware send, write held",
         [](RunningLink& l) {
             ASSERT_TRUE(l.Open());
             l.fake->SetHoldWrites(true);
             // Writes are held before the firmware starts, so the first block never leaves and no
             // kFwBlockSent is posted.
             ASSERT_EQ(l.StartFirmware(), 0);
             ASSERT_TRUE(l.fake->WaitForWriteHeld());
         },
         LinkState::FirmwareSend,
         [](RunningLink& l) {
             EXPECT_TRUE(l.fake->Writes().empty()) << "the held write failed";
             EXPECT_EQ(l.owner.Count(kFwBlockSent), 0u);
         }},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        RunningLink l;
        c.arrange(l);
        // An ASSERT inside arrange returns only from the lambda, so the loop checks for a fatal
        // failure itself and ends the test instead of stopping a link in an unknown state.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        EXPECT_EQ(l.link->GetState(), c.stateAtStop);
        // Stop is judged two ways: it must report that the worker ended, and it must return in
        // less than kStopBound as measured here.
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_TRUE(l.link->Stop()) << "the worker did not end within the bound";
        EXPECT_LT(std::chrono::steady_clock::now() - begin, CLink::kStopBound);
        c.stoppedInside(l);
        // A worker that missed the stop is let go, so that the next case still runs.
        l.fake->SetEndlessInput(false);
        // Any I/O still blocked in the fake is cancelled, so a worker that missed the stop can
        // return before the link is destroyed.
        l.fake->CancelIo();
        // A line the owner still holds is completed, so that nothing is left waiting on it when
        // the link goes.
        if (auto line = l.owner.TakeHeldLine()) {
            line->Complete();
        }
        l.link.reset();
        // No case may report a completed send, not even the sending case whose write was held.
        EXPECT_EQ(l.owner.Count(kSendComplete), 0u);
    }
}

TEST(LinkStop, AHeldWriteFailsWhenTheLinkStops) {
    RunningLink l;
    ASSERT_TRUE(l.Open());
    l.fake->SetHoldWrites(true);
    const auto frame = zelmor::link::MakeLinkFrame("x");
    ASSERT_EQ(l.link->QueueFrame(frame.data(), frame.size()), 0);
    ASSERT_TRUE(l.fake->WaitForWriteHeld());
    // Stop cancels the fake's I/O, and the held write ends with nothing written and a single
    // failure message.
    l.link->Stop();
    EXPECT_TRUE(l.fake->Cancelled());
    EXPECT_TRUE(l.fake->Writes().empty());
    EXPECT_EQ(l.owner.Count(kSendFailed), 1u);
}

TEST(LinkStop, ALineTakenAfterTheLinkIsGoneTouchesOnlyItsDelivery) {
    RunningLink l;
    l.owner.HoldLines(true);
    ASSERT_TRUE(l.Open());
    ASSERT_TRUE(l.Receive("042,01234\r\n"));
    ASSERT_TRUE(l.owner.WaitForHeldLine());
    // The test takes the held delivery before Stop, so it still holds the delivery after the link
    // is reset.
    auto delivery = l.owner.TakeHeldLine();
    ASSERT_NE(delivery, nullptr);
    l.link->Stop();
    // Stop cancels the delivery but does not complete it.
    EXPECT_TRUE(delivery->IsCancelled());
    l.link.reset();
    // The owner's thread handles the line late: the bytes are still there to read.
    const std::string line(delivery->Line().begin(), delivery->Line().end());
    EXPECT_EQ(line, "042,01234\r\n");
    // Completing the delivery after the link is gone changes only the delivery's own state.
    delivery->Complete();
    EXPECT_TRUE(delivery->IsCompleted());
}

TEST(LinkStop, AHeldLineCompletedByTheOwnerLetsReceptionGoOn) {
    RunningLink l;
    l.owner.HoldLines(true);
    ASSERT_TRUE(l.Open());
    // Two lines arrive in one answer; the second is handed over only after the owner completes the
    // first.
    ASSERT_TRUE(l.Receive("001,00001\r\n999,00000\r\n"));
    ASSERT_TRUE(l.owner.WaitForHeldLine());
    auto first = l.owner.TakeHeldLine();
    // While the first line is held, the link stays in ReceiveLines.
    EXPECT_EQ(l.link->GetState(), LinkState::ReceiveLines);
    first->Complete();
    ASSERT_TRUE(l.owner.WaitForHeldLine());
    auto last = l.owner.TakeHeldLine();
    EXPECT_EQ(std::string(last->Line().begin(), last->Line().end()), "999,00000\r\n");
    // StopReceive is accepted while the last line is still held; the link reaches Idle only after
    // that line is completed, and no receive failure is reported.
    EXPECT_EQ(l.link->StopReceive(), 0);
    last->Complete();
    EXPECT_TRUE(l.WaitForState(LinkState::Idle));
    EXPECT_EQ(l.owner.Count(kReceiveFailed), 0u);
}

TEST(LinkWorker, SendsQueuedFramesAtItsOwnPace) {
    RunningLink l;
    ASSERT_TRUE(l.Open());
    // The first write is held until all three frames wait, so the worker cannot finish the
    // batch early whatever the scheduler does.
    l.fake->SetHoldWrites(true);
    for (const char* line : {"001,00001\r\n", "002,00002\r\n", "999,00000\r\n"}) {
        const auto frame = zelmor::link::MakeLinkFrame(line);
        ASSERT_EQ(l.link->QueueFrame(frame.data(), frame.size()), 0);
    }
    l.fake->SetHoldWrites(false);
    ASSERT_TRUE(l.owner.WaitFor(kSendComplete));
    // The three frames yield one kSendComplete and no other message, while the fake saw one write
    // per frame.
    EXPECT_EQ(l.owner.Messages(), std::vector<unsigned>{kSendComplete});
    EXPECT_EQ(l.fake->Writes().size(), 3u);
}

} // namespace

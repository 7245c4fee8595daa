/*
 * Runs CLink one Step at a time against the fake driver and a clock the test advances. After each
 * pass it checks the state, the owner's messages with their wParam causes, what the driver saw
 * written and the trace text. It covers queued settings lines sent one per pass with a gap between
 * lines, and a reception that hands over one line per pass under a one-second limit. It also
 * covers a firmware transfer that alternates a frame sent with a reply byte heard. LinkSteps adds
 * helpers that run the first pass of a reception or a firmware transfer.
 */
#include "link/LinkFrame.h"
#include "link/LinkMessages.h"
#include "tests/link/LinkTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using zelmor::link::CLink;
using zelmor::link::LinkState;
using zelmor::test::SteppedLinkTest;
using zelmor::test::TraceCapture;

namespace {

// The message numbers are restated on purpose, so that a change of the table shows here.
constexpr unsigned kFwReply = 1045;
constexpr unsigned kFwBlockSent = 1046;
constexpr unsigned kFwLinkError = 1048;
constexpr unsigned kSendComplete = 1065;
constexpr unsigned kSendFailed = 1066;
constexpr unsigned kSettingsLine = 1075;
constexpr unsigned kReceiveFailed = 1076;

using Messages = std::vector<unsigned>;

TEST(LinkMessages, NumbersAndDeliveryOfTheTable) {
    using namespace zelmor::link;
    EXPECT_EQ(WM_FW_START, 1044u);
    EXPECT_EQ(WM_FW_STOP, 1047u);
    EXPECT_EQ(WM_SETTINGS_SEND, 1064u);
    EXPECT_EQ(WM_SETTINGS_WRITE, 1069u);
    EXPECT_EQ(WM_SETTINGS_RECEIVE, 1074u);
    EXPECT_EQ(WM_SETTINGS_LINE, kSettingsLine);
    EXPECT_EQ(UserMessageName(1076), "WM_RECEIVE_FAILED");
    EXPECT_EQ(UserMessageName(1043), "");
    // Only the settings-line message is delivered synchronously, which is why the handler in
    // TwoLinesInOneBurstArriveInTwoPasses can read the link's buffer while the report is under
    // way.
    for (const UserMessage& m : kUserMessages) {
        EXPECT_EQ(m.delivery == MessageDelivery::SendSynchronous, m.number == kSettingsLine)
            << m.name;
    }
}

class LinkSteps : public SteppedLinkTest {
protected:
    // Starts a reception and runs the pass that writes the request.
    void BeginReception() {
        ASSERT_EQ(link->StartReceive(), CLink::kAccepted);
        link->Step();
        ASSERT_EQ(link->GetState(), LinkState::ReceiveLines);
    }
    // Starts a firmware transfer and runs the pass that writes the start command.
    void BeginFirmware() {
        const auto start = zelmor::link::MakeLinkFrame("1\r\n");
        ASSERT_EQ(link->StartFirmware(start.data(), start.size()), CLink::kAccepted);
        // After this pass the link holds in FirmwareHold with the first reply pending; the next
        // pass moves it to FirmwareListen by itself, as
        // WhileTheFirstReplyIsPendingTheWorkerListensByItself shows.
        link->Step();
        ASSERT_EQ(link->GetState(), LinkState::FirmwareHold);
    }
    int SendFrame(const std::string& payload) {
        const auto frame = zelmor::link::MakeLinkFrame(payload);
        return link->SendFirmwareFrame(frame.data(), frame.size());
    }
    TraceCapture trace;
};

TEST_F(LinkSteps, IdleDrainsOneStrayBytePerPass) {
    fake->Deliver("abc");
    link->Step();
    EXPECT_EQ(fake->Pending(), 2u);
    link->Step();
    EXPECT_EQ(fake->Pending(), 1u);
    EXPECT_TRUE(owner.Reports().empty());
    EXPECT_EQ(link->GetState(), LinkState::Idle);
}

TEST_F(LinkSteps, ThreeFramesThenOneSendComplete) {
    ASSERT_EQ(Queue("001,00001\r\n"), 0);
    ASSERT_EQ(Queue("002,00002\r\n"), 0);
    ASSERT_EQ(Queue("999,00000\r\n"), 0);
    // Only the first frame goes out at once; the later passes are run with StepAfterGap, and the
    // pass that writes the last frame also reports and returns to Idle.
    link->Step();
    StepAfterGap();
    EXPECT_TRUE(owner.Reports().empty()) << "nothing is reported between the frames";
    EXPECT_EQ(link->GetState(), LinkState::Sending);
    EXPECT_EQ(fake->Writes().size(), 2u) << "one frame per pass";
    StepAfterGap();
    EXPECT_EQ(owner.Messages(), Messages{kSendComplete});
    EXPECT_EQ(fake->Writes(),
              (std::vector<std::string>{"001,00001\r\n", "002,00002\r\n", "999,00000\r\n"}));
    EXPECT_EQ(link->GetState(), LinkState::Idle);
}

// A settings line sent is traced as a firmware frame is: each byte written, then a line end; a
// write that failed leaves what went out.
TEST_F(LinkSteps, EachLineSentIsTracedAsWritten) {
    trace.Clear();
    ASSERT_EQ(Queue("1,2\r\n"), 0);
    ASSERT_EQ(Queue("9\r\n"), 0);
    link->Step();
    StepAfterGap();
    // Each written byte shows as two hex digits and a blank, and each written line ends with a
    // newline: "1,2\r\n" becomes 31 2c 32 0d 0a.
    EXPECT_EQ(trace.Text(), "31 2c 32 0d 0a \n39 0d 0a \n");
    trace.Clear();
    // The third write of the test fails; no byte of "x" went out, so its trace is only the line
    // end.
    fake->FailWrite(3);
    ASSERT_EQ(Queue("x"), 0);
    StepAfterGap();
    EXPECT_EQ(trace.Text(), "\n");
}

TEST_F(LinkSteps, AFailingSecondWriteDropsTheRest) {
    fake->FailWrite(2);
    ASSERT_EQ(Queue("a"), 0);
    ASSERT_EQ(Queue("b"), 0);
    ASSERT_EQ(Queue("c"), 0);
    link->Step();
    StepAfterGap();
    // The second write fails: the batch reports kSendFailed once and returns to Idle with "c"
    // dropped.
    EXPECT_EQ(owner.Messages(), Messages{kSendFailed});
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    // Two more passes write nothing, so "c" left with the batch instead of staying queued; the two
    // attempts are "a", which went out, and the failed "b".
    StepAfterGap();
    StepAfterGap();
    EXPECT_EQ(fake->Writes(), std::vector<std::string>{"a"});
    EXPECT_EQ(fake->WriteAttempts(), 2);
    EXPECT_EQ(owner.Messages(), Messages{kSendFailed});
    ASSERT_EQ(Queue("d"), 0) << "the link takes new frames after a failure";
    StepAfterGap();
    EXPECT_EQ(fake->Writes().back(), "d");
}

// 11 bits a character (start, 8 data, even parity, stop) at 19200 bit/s, as the link opens.
constexpr auto kCharacterTime = 572916ns;

TEST_F(LinkSteps, TenMillisecondsPassBetweenTwoLinesOnTheLine) {
    ASSERT_EQ(Queue("001,00001\r\n"), 0);
    ASSERT_EQ(Queue("002,00002\r\n"), 0);
    link->Step();
    ASSERT_EQ(fake->Writes().size(), 1u);
    // The driver took the line at once; the printer has it only once 11 characters have gone.
    clock->Advance(kCharacterTime * 11 + 10ms - 1ns);
    // The first line is 11 characters, and 11 × 572916 ns = 6302076 ns on the wire, so the second
    // may start 16302076 ns after the first; this pass comes 1 ns short and writes nothing.
    link->Step();
    EXPECT_EQ(fake->Writes().size(), 1u) << "too early: no line in this pass";
    EXPECT_EQ(link->GetState(), LinkState::Sending);
    // One more nanosecond reaches the bound exactly; the pass writes the second line and, with the
    // queue empty, reports the batch.
    clock->Advance(1ns);
    link->Step();
    EXPECT_EQ(fake->Writes().size(), 2u);
    EXPECT_EQ(owner.Messages(), Messages{kSendComplete});
    // The settings request is a line too.
    ASSERT_EQ(link->StartReceive(), CLink::kAccepted);
    // The request pass must also wait out the gap after the last settings line, so the link stays
    // in RequestSettings with nothing written.
    link->Step();
    EXPECT_EQ(link->GetState(), LinkState::RequestSettings);
    clock->Advance(kCharacterTime * 11 + 10ms);
    link->Step();
    EXPECT_EQ(fake->Writes().back(), "0,0\r\n");
    EXPECT_EQ(link->GetState(), LinkState::ReceiveLines);
}

// Flow control holds part of a line in the port beyond its time at the port's speed: the quiet
// time starts when the port has let the last of it go.
TEST_F(LinkSteps, ALineHeldInThePortIsFollowedByTheGapFromWhenItLeft) {
    ASSERT_EQ(Queue("001,00001\r\n"), 0);
    ASSERT_EQ(Queue("002,00002\r\n"), 0);
    link->Step();
    // The fake now reports output still waiting in the port, which stops the link counting the gap
    // even past the line's time at the port's speed.
    fake->SetOutputWaiting(true);
    clock->Advance(kCharacterTime * 11 + 10ms);
    link->Step();
    EXPECT_EQ(fake->Writes().size(), 1u) << "the first line has not left yet";
    clock->Advance(50ms);
    link->Step();
    EXPECT_EQ(fake->Writes().size(), 1u);
    fake->SetOutputWaiting(false);
    // The first pass that sees the port empty takes that moment as the end of the line; the 10 ms
    // gap runs from there, not from the write.
    link->Step();
    EXPECT_EQ(fake->Writes().size(), 1u) << "it has just left";
    clock->Advance(10ms - 1ns);
    link->Step();
    EXPECT_EQ(fake->Writes().size(), 1u);
    clock->Advance(1ns);
    link->Step();
    EXPECT_EQ(fake->Writes().size(), 2u);
}

TEST_F(LinkSteps, FirmwareFramesAreNotSpaced) {
    ASSERT_EQ(Queue("001,00001\r\n"), 0);
    link->Step();
    const auto start = zelmor::link::MakeLinkFrame("1\r\n");
    ASSERT_EQ(link->StartFirmware(start.data(), start.size()), CLink::kAccepted);
    // No clock advance is made, because a start command written after a settings line does not
    // wait for the gap.
    link->Step();
    EXPECT_EQ(fake->Writes().back(), "1\r\n") << "the start command follows at once";
    link->Step();
    fake->Deliver("\x15");
    link->Step();
    ASSERT_EQ(SendFrame("block"), CLink::kAccepted);
    link->Step();
    EXPECT_EQ(fake->Writes().back(), "block");
}

TEST_F(LinkSteps, TheRequestIsWrittenAndTheLineTimerStarts) {
    BeginReception();
    EXPECT_EQ(fake->Writes(), std::vector<std::string>{"0,0\r\n"});
    // The request's bytes are not traced, only a line end, unlike settings lines sent in a batch;
    // no report follows a request that went out.
    EXPECT_EQ(trace.Text(), "\n");
    EXPECT_TRUE(owner.Reports().empty());
}

TEST_F(LinkSteps, BytesWaitingBeforeTheRequestAreNotTakenIntoTheAnswer) {
    // Noise after an earlier answer, not yet drained by the idle passes.
    fake->Deliver(std::string("\x00?\xff", 3));
    BeginReception();
    EXPECT_EQ(fake->Pending(), 0u);
    fake->Deliver("001,00007\r\n");
    link->Step();
    EXPECT_EQ(owner.Lines(), std::vector<std::string>{"001,00007\r\n"});
}

TEST_F(LinkSteps, APrinterThatNeverStopsTalkingDoesNotHoldTheRequestBack) {
    fake->Deliver(std::string(1000, '7'));
    BeginReception();
    EXPECT_EQ(fake->Writes(), std::vector<std::string>{"0,0\r\n"});
    // At most kLineCapacity waiting bytes are discarded per pass, so a printer that keeps sending
    // cannot keep the request from going out; the rest stays pending.
    EXPECT_EQ(fake->Pending(), 1000u - CLink::kLineCapacity);
}

TEST_F(LinkSteps, AFailedRequestReportsCauseZero) {
    fake->FailWrite(1);
    ASSERT_EQ(link->StartReceive(), CLink::kAccepted);
    // A request that cannot be written reports kReceiveFailed with cause 0 and goes straight to
    // Idle, with no draining pass.
    link->Step();
    ASSERT_EQ(owner.Reports().size(), 1u);
    EXPECT_EQ(owner.Reports()[0].message, kReceiveFailed);
    EXPECT_EQ(owner.Reports()[0].wParam, 0u);
    EXPECT_EQ(link->GetState(), LinkState::Idle);
}

TEST_F(LinkSteps, TwoLinesInOneBurstArriveInTwoPasses) {
    BeginReception();
    std::vector<std::string> seenInBuffer;
    owner.SetLineHandler([&](const std::string& line) {
        // The link's own buffer holds the same bytes while the owner handles the line.
        seenInBuffer.emplace_back(reinterpret_cast<const char*>(link->LineBuffer()), line.size());
    });
    fake->Deliver("001,00001\r\n002,00002\r\n");
    trace.Clear();
    link->Step();
    EXPECT_EQ(owner.Lines(), std::vector<std::string>{"001,00001\r\n"});
    link->Step();
    EXPECT_EQ(owner.Lines(), (std::vector<std::string>{"001,00001\r\n", "002,00002\r\n"}));
    EXPECT_EQ(seenInBuffer, owner.Lines());
    EXPECT_EQ(owner.Messages(), (Messages{kSettingsLine, kSettingsLine}));
    // Received bytes are traced as hex pairs without blanks, one trace line per received line,
    // unlike the blank-separated form used for bytes written.
    EXPECT_EQ(trace.Text(), "3030312c30303030310d0a\n3030322c30303030320d0a\n");
    EXPECT_EQ(link->GetState(), LinkState::ReceiveLines);
}

TEST_F(LinkSteps, ALineInPiecesTracesEachByteOnceAndAFailedLineToo) {
    BeginReception();
    trace.Clear();
    fake->Deliver("00");
    link->Step();
    fake->Deliver("1,\r\n");
    link->Step();
    EXPECT_EQ(trace.Text(), "3030312c0d0a\n");
    trace.Clear();
    fake->Deliver(std::string(255, 'A') + "B");
    link->Step();
    std::string expected;
    for (int i = 0; i < 255; ++i) {
        expected += "41";
    }
    EXPECT_EQ(trace.Text(), expected + "42") << "the bytes of a line too long are traced too";
}

TEST(Trace, IsEnabledOnlyWhileASinkIsInstalled) {
    EXPECT_FALSE(zelmor::TraceEnabled());
    {
        TraceCapture capture;
        EXPECT_TRUE(zelmor::TraceEnabled());
        zelmor::Trace("x");
        EXPECT_EQ(capture.Text(), "x");
    }
    EXPECT_FALSE(zelmor::TraceEnabled());
    zelmor::Trace("dropped");
}

TEST_F(LinkSteps, TheOwnerEndsReceptionWhileHandlingTheLastLine) {
    BeginReception();
    owner.SetLineHandler([&](const std::string& line) {
        if (line.rfind("999,", 0) == 0) {
            // Called from inside the synchronous line report, so reception ends during the pass
            // that delivered "999,00000".
            EXPECT_EQ(link->StopReceive(), CLink::kAccepted);
        }
    });
    fake->Deliver("005,00001\r\n999,00000\r\nstray");
    link->Step();
    link->Step();
    // The bytes after the last line are never taken as a line: the next pass runs in Idle and
    // discards one byte of "stray", leaving 4 of its 5, with no failure reported.
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    link->Step();
    EXPECT_EQ(owner.Lines().size(), 2u);
    EXPECT_EQ(owner.Count(kReceiveFailed), 0u);
    EXPECT_EQ(fake->Pending(), 4u) << "Idle drains the rest one byte per pass";
}

TEST_F(LinkSteps, TwoHundredFiftySixBytesWithoutLineFeedFail) {
    BeginReception();
    fake->Deliver(std::string(256, '7') + "more");
    // 256 bytes without a line feed fail with cause 2 in the same pass, and the link moves to
    // DrainInput, not Idle.
    link->Step();
    ASSERT_EQ(owner.Reports().size(), 1u);
    EXPECT_EQ(owner.Reports()[0].message, kReceiveFailed);
    EXPECT_EQ(owner.Reports()[0].wParam, 2u);
    EXPECT_EQ(link->GetState(), LinkState::DrainInput);
    link->Step();
    EXPECT_EQ(fake->Pending(), 0u) << "the rest of the answer is thrown away";
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    EXPECT_TRUE(owner.Lines().empty());
}

TEST_F(LinkSteps, ALineOfExactlyTwoHundredFiftySixBytesEndingInLineFeedIsDelivered) {
    BeginReception();
    // 254 bytes plus CR and LF make 256, the same length that fails without a line feed; ending in
    // a line feed, the line is delivered.
    const std::string line = std::string(254, '1') + "\r\n";
    fake->Deliver(line);
    link->Step();
    EXPECT_EQ(owner.Lines(), std::vector<std::string>{line});
    EXPECT_EQ(owner.Count(kReceiveFailed), 0u);
    EXPECT_EQ(link->GetState(), LinkState::ReceiveLines);
}

TEST_F(LinkSteps, OneSecondOfSilenceFailsWithCauseZero) {
    BeginReception();
    link->Step();
    // The timer started when the request went out; at exactly 1 s the pass still waits, and 1 ns
    // more fails with cause 0.
    clock->Advance(1s);
    link->Step();
    EXPECT_TRUE(owner.Reports().empty()) << "exactly one second is not yet too long";
    clock->Advance(1ns);
    link->Step();
    ASSERT_EQ(owner.Reports().size(), 1u);
    EXPECT_EQ(owner.Reports()[0].message, kReceiveFailed);
    EXPECT_EQ(owner.Reports()[0].wParam, 0u);
    EXPECT_EQ(link->GetState(), LinkState::DrainInput);
    link->Step();
    EXPECT_EQ(link->GetState(), LinkState::Idle);
}

TEST_F(LinkSteps, EveryCompleteLineRestartsTheSecond) {
    BeginReception();
    // At 900 ms the complete first line restarts the second; the partial "002," delivered in the
    // same burst does not.
    clock->Advance(900ms);
    fake->Deliver("001,00001\r\n002,");
    link->Step();
    ASSERT_EQ(owner.Lines().size(), 1u);
    clock->Advance(900ms);
    link->Step(); // reads "002," and finds nothing more
    link->Step();
    EXPECT_EQ(owner.Count(kReceiveFailed), 0u);
    // At 1901 ms, 1001 ms after the complete line at 900 ms, this pass fails: reading "002," at
    // 1800 ms did not restart the timer.
    clock->Advance(101ms);
    link->Step();
    EXPECT_EQ(owner.Count(kReceiveFailed), 1u) << "a partial line does not restart the second";
}

TEST_F(LinkSteps, AFailingReadReportsCauseOne) {
    BeginReception();
    fake->Deliver("001,");
    fake->HangUp();
    // A failed read reports cause 1 even with "001," already taken; the following pass ends in
    // Idle.
    link->Step();
    ASSERT_EQ(owner.Reports().size(), 1u);
    EXPECT_EQ(owner.Reports()[0].message, kReceiveFailed);
    EXPECT_EQ(owner.Reports()[0].wParam, 1u);
    link->Step();
    EXPECT_EQ(link->GetState(), LinkState::Idle);
}

TEST_F(LinkSteps, AFirmwareTransferFromStartCommandToLastAck) {
    BeginFirmware();
    EXPECT_EQ(fake->Writes(), std::vector<std::string>{"1\r\n"});
    EXPECT_EQ(owner.Messages(), Messages{kFwBlockSent});
    // The start command is traced like a batch line: blank-separated hex bytes, then a line end.
    EXPECT_EQ(trace.Text(), "31 0d 0a \n");
    ASSERT_EQ(link->AwaitFirstReply(), CLink::kAccepted);
    EXPECT_EQ(link->GetState(), LinkState::FirmwareListen);
    link->Step();
    EXPECT_EQ(link->GetState(), LinkState::FirmwareListen) << "a silent printer keeps it listening";
    fake->Deliver("\x15");
    // The reply byte is reported as kFwReply with the byte in wParam, and the link returns to
    // FirmwareHold to wait for the owner's next frame.
    link->Step();
    EXPECT_EQ(link->GetState(), LinkState::FirmwareHold);
    ASSERT_EQ(owner.Reports().size(), 2u);
    EXPECT_EQ(owner.Reports()[1].message, kFwReply);
    EXPECT_EQ(owner.Reports()[1].wParam, 0x15u);

    // A frame of 3 + 129 = 132 payload bytes is written whole in one pass, and accepting a frame
    // clears the first-reply flag.
    ASSERT_EQ(SendFrame(std::string("\x01\x01\xfe", 3) + std::string(129, 'A')), 0);
    EXPECT_FALSE(link->IsFirstReplyPending());
    link->Step();
    EXPECT_EQ(owner.Messages().back(), kFwBlockSent);
    EXPECT_EQ(fake->Writes().back().size(), 132u);
    ASSERT_EQ(link->AwaitReply(), CLink::kAccepted);
    fake->Deliver("\x06");
    link->Step();
    EXPECT_EQ(owner.Reports().back().message, kFwReply);
    EXPECT_EQ(owner.Reports().back().wParam, 0x06u);
    link->Step();
    EXPECT_EQ(link->GetState(), LinkState::FirmwareHold) << "no first reply pending: it holds";
    // A stop request from FirmwareHold ends the transfer in the next pass and clears the stop
    // flag.
    EXPECT_EQ(link->RequestFirmwareStop(), 0);
    link->Step();
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    EXPECT_FALSE(link->IsFwStopRequested());
}

TEST_F(LinkSteps, WhileTheFirstReplyIsPendingTheWorkerListensByItself) {
    BeginFirmware();
    link->Step();
    EXPECT_EQ(link->GetState(), LinkState::FirmwareListen);
    // The owner's answer to WM_FW_BLOCK_SENT arrives after the worker's own move.
    EXPECT_EQ(link->AwaitFirstReply(), CLink::kAccepted);
    EXPECT_EQ(link->AwaitReply(), CLink::kBusy) << "only the first-reply calls are handed over";
    fake->Deliver("?");
    // While the first reply is pending, any byte is reported, here '?', and the link keeps
    // listening rather than holding.
    link->Step();
    EXPECT_EQ(owner.Reports().back().wParam, static_cast<std::uintptr_t>('?'));
    link->Step();
    EXPECT_EQ(link->GetState(), LinkState::FirmwareListen) << "stray bytes before the NAK";
    EXPECT_EQ(SendFrame("block 1"), CLink::kAccepted) << "a frame is taken while listening";
    EXPECT_EQ(link->GetState(), LinkState::FirmwareSend);
    EXPECT_FALSE(link->IsFirstReplyPending());
    link->Step();
    EXPECT_EQ(fake->Writes().back(), "block 1");
    EXPECT_EQ(owner.Messages().back(), kFwBlockSent);
    link->Step();
    EXPECT_EQ(link->GetState(), LinkState::FirmwareHold);
    ASSERT_EQ(link->AwaitReply(), CLink::kAccepted);
    EXPECT_EQ(SendFrame("block 2"), CLink::kBusy) << "no hand-over once the first reply came";
}

TEST_F(LinkSteps, AStopRequestedDuringASendActsAfterTheFrameIsReported) {
    BeginFirmware();
    ASSERT_EQ(link->AwaitFirstReply(), 0);
    fake->Deliver("\x15");
    link->Step();
    ASSERT_EQ(SendFrame("block"), 0);
    // The stop request does not cut the send short: the pass writes the frame and reports it, then
    // holds, and only the pass after ends in Idle.
    EXPECT_EQ(link->RequestFirmwareStop(), 0);
    EXPECT_EQ(link->GetState(), LinkState::FirmwareSend);
    link->Step();
    EXPECT_EQ(fake->Writes().back(), "block");
    EXPECT_EQ(owner.Messages().back(), kFwBlockSent);
    EXPECT_EQ(link->GetState(), LinkState::FirmwareHold);
    link->Step();
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    EXPECT_FALSE(link->IsFwStopRequested());
    EXPECT_EQ(SendFrame("late"), CLink::kBusy);
}

TEST_F(LinkSteps, AStopRequestEndsTheWaitForASilentPrinter) {
    BeginFirmware();
    ASSERT_EQ(link->AwaitFirstReply(), 0);
    link->Step();
    // The stop is taken while the link listens to a silent printer, and no reply message is
    // reported for it.
    link->RequestFirmwareStop();
    link->Step();
    EXPECT_EQ(link->GetState(), LinkState::Idle);
    EXPECT_EQ(owner.Messages(), Messages{kFwBlockSent});
}

TEST_F(LinkSteps, PortFailuresDuringFirmwareReportLinkErrors) {
    fake->FailWrite(1);
    const auto start = zelmor::link::MakeLinkFrame("1\r\n");
    ASSERT_EQ(link->StartFirmware(start.data(), start.size()), 0);
    link->Step();
    // A failed write of the start command reports kFwLinkError and leaves the link in
    // FirmwareHold, not Idle, so the transfer stays open; a hang-up while listening does the same.
    EXPECT_EQ(owner.Messages(), Messages{kFwLinkError});
    EXPECT_EQ(link->GetState(), LinkState::FirmwareHold);
    ASSERT_EQ(link->AwaitFirstReply(), 0);
    fake->HangUp();
    link->Step();
    EXPECT_EQ(owner.Messages(), (Messages{kFwLinkError, kFwLinkError}));
    EXPECT_EQ(link->GetState(), LinkState::FirmwareHold);
}

TEST_F(LinkSteps, TraceShowsEachWrittenFirmwareByteWithABlank) {
    BeginFirmware();
    trace.Clear();
    ASSERT_EQ(link->AwaitFirstReply(), 0);
    fake->Deliver("\x15");
    link->Step();
    ASSERT_EQ(SendFrame(std::string("\x01\x02", 2)), 0);
    link->Step();
    EXPECT_EQ(trace.Text(), "01 02 \n");
}

} // namespace

/*
 * Tests CSettingsExchange, which runs one operation at a time over a SettingsPort against a
 * CSettingsModel: Send of changed settings, Write of the commit line, and Receive of the printer's
 * lines. Each step is reported as an ExchangeResult. FakePort takes the link's place: it records
 * queued lines, refuses to queue or to start receiving a scripted number of times, and can run
 * test code the moment a line is queued. Operator scripts the answers to the busy question. A test
 * edits model values, starts an operation, then drives it to its end through Drained,
 * OnSendReport, Line or OnReceiveFailed.
 */
#include "customize/SettingsExchange.h"

#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zelmor {
namespace {

// A link that records what is queued and refuses as scripted.
class FakePort final : public SettingsPort {
public:
    // A frame is one length byte followed by the line. For "016,00003\r\n" that is 11 bytes of
    // text, so frame[0] is 11 and totalLength is 12. The call returns 1 while refusals remain and
    // 0 once the line is taken.
    int QueueFrame(const std::uint8_t* frame, std::size_t totalLength) override {
        ++queueAttempts;
        if (refuseQueue > 0) {
            --refuseQueue;
            return 1;
        }
        EXPECT_EQ(static_cast<std::size_t>(frame[0]) + 1, totalLength);
        lines.emplace_back(reinterpret_cast<const char*>(frame + 1), totalLength - 1);
        sending = true;
        // onQueued runs inside QueueFrame, so a test can act while Send is still walking its
        // settings.
        if (onQueued) {
            onQueued();
        }
        return 0;
    }
    int StartReceive() override {
        ++startAttempts;
        if (refuseStart > 0) {
            --refuseStart;
            return 1;
        }
        receiving = true;
        return 0;
    }
    // Returns 1 when nothing was receiving, 0 otherwise.
    int StopReceive() override {
        ++stops;
        const bool was = receiving;
        receiving = false;
        return was ? 0 : 1;
    }
    bool IsSending() const override { return sending; }

    std::vector<std::string> lines;
    int queueAttempts = 0;
    int refuseQueue = 0;
    int startAttempts = 0;
    int refuseStart = 0;
    int stops = 0;
    bool sending = false;
    bool receiving = false;
    std::function<void()> onQueued;
};

// Answers the busy question from a script and records the lines it was asked about.
struct Operator {
    std::deque<bool> answers;
    std::vector<std::string> asked;
    // The returned callable keeps a pointer to this Operator. A question with no scripted answer
    // fails the test and is answered no.
    CSettingsExchange::SendQuestion Ask() {
        return [this](std::string_view line) {
            asked.emplace_back(line);
            EXPECT_FALSE(answers.empty()) << "unexpected question";
            if (answers.empty()) {
                return false;
            }
            const bool answer = answers.front();
            answers.pop_front();
            return answer;
        };
    }
};

struct Exchange {
    CSettingsModel model;
    CSettingsExchange exchange{model};
    FakePort port;
    Operator op;

    // `received`: the printer has reported every setting as 0, as after a first Receive.
    explicit Exchange(bool received = true) {
        // Every setting gets limits of -100000 to 100000. SetSetting(number, 0) stands for a first
        // Receive that reported 0 for each setting.
        for (const int number : kSettingNumbers) {
            model.SetLimits(number, -100000, 100000);
            if (received) {
                model.SetSetting(number, 0);
            }
        }
    }
    // The link emptied its queue.
    ExchangeResult Drained(bool failed = false) {
        // sending is cleared before the report, because a report that arrives while the port is
        // still sending is held as Pending (see the test at 787).
        port.sending = false;
        return exchange.OnSendReport(port, failed);
    }
    ExchangeResult Line(const std::string& text) {
        return exchange.OnLine(
            port, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
};

// Three digits of setting number, a comma, then five digits of the value's low 16 bits. -1 becomes
// 0xFFFF = 65535, and -32768 becomes 0x8000 = 32768.
TEST(SettingsExchange, FormatsFiveDigitsOfTheLow16Bits) {
    EXPECT_EQ(FormatSettingsLine(16, 3), "016,00003\r\n");
    EXPECT_EQ(FormatSettingsLine(281, 12), "281,00012\r\n");
    EXPECT_EQ(FormatSettingsLine(1, 255), "001,00255\r\n");
    EXPECT_EQ(FormatSettingsLine(285, 65535), "285,65535\r\n");
    EXPECT_EQ(FormatSettingsLine(271, -1), "271,65535\r\n");
    EXPECT_EQ(FormatSettingsLine(271, -32768), "271,32768\r\n");
    EXPECT_EQ(FormatSettingsLine(280, 0), "280,00000\r\n");
}

TEST(SettingsExchange, SendOrderIsThePageSettingsWithThePaperWidthTwice) {
    const std::vector<int> expected = {
        280, 281, 282, 283, 284, 285, 286, 287, 270, 271, 272, 273, 274, 275, 276, 277, 1,  2,  3,
        4,   6,   7,   8,   9,   10,  15,  16,  17,  18,  19,  20,  21,  33,  15,  36,  37, 38, 39};
    // 15 is the only number that appears twice in the order.
    EXPECT_EQ(std::vector<int>(kSendOrder.begin(), kSendOrder.end()), expected);
}

TEST(SettingsExchange, SendQueuesTheChangedSettingsInSendOrderAndFinishesOnce) {
    Exchange e;
    e.model.Find(16)->value = 3;
    e.model.Find(281)->value = 12;
    EXPECT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::Pending);
    // Lines follow kSendOrder, not the order of the edits, so 281 goes out before 16.
    EXPECT_EQ(e.port.lines, (std::vector<std::string>{"281,00012\r\n", "016,00003\r\n"}));
    EXPECT_TRUE(e.exchange.IsRunning());
    EXPECT_EQ(e.Drained(), ExchangeResult::SendFinished);
    EXPECT_FALSE(e.exchange.IsRunning());
    // Once the Send has finished, a further report finds nothing running.
    EXPECT_EQ(e.Drained(), ExchangeResult::Ignored);
}

TEST(SettingsExchange, OnlyThePaperWidthGoesOutTwice) {
    Exchange e;
    e.model.Find(15)->value = 640;
    // 120 differs from its exchanged value, but it is not in kSendOrder, so only 15 goes out,
    // twice.
    e.model.Find(120)->exchangedValue = 1; // a counter reset is never sent
    EXPECT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::Pending);
    EXPECT_EQ(e.port.lines, (std::vector<std::string>{"015,00640\r\n", "015,00640\r\n"}));
}

TEST(SettingsExchange, NothingChangedQueuesNothing) {
    Exchange e;
    e.model.Find(46)->value = 9; // changed, but not a setting the page offers
    EXPECT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::NothingChanged);
    EXPECT_EQ(e.port.queueAttempts, 0);
    EXPECT_FALSE(e.exchange.IsRunning());
}

// The Drained inside onQueued comes while the walk still has lines to queue, so it stays Pending.
// Only the report after the last line finishes the Send.
TEST(SettingsExchange, ARunEndedInTheMiddleOfTheWalkDoesNotEndTheSend) {
    Exchange e;
    e.model.Find(281)->value = 1;
    e.model.Find(16)->value = 2;
    // The worker sends the first line and reports the empty queue before the second is queued.
    int queued = 0;
    e.port.onQueued = [&] {
        if (++queued == 1) {
            EXPECT_EQ(e.Drained(), ExchangeResult::Pending);
        }
    };
    EXPECT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::Pending);
    EXPECT_EQ(e.Drained(), ExchangeResult::SendFinished);
}

TEST(SettingsExchange, AReportWhileTheLinkStillSendsWaitsForTheLastRun) {
    Exchange e;
    e.model.Find(281)->value = 1;
    EXPECT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::Pending);
    e.port.sending = true; // a later run is still going out
    // A failure reported during a later run is remembered, and it turns the final drain into
    // SendFailed.
    EXPECT_EQ(e.exchange.OnSendReport(e.port, true), ExchangeResult::Pending);
    EXPECT_EQ(e.Drained(), ExchangeResult::SendFailed); // the failure of the first run counts
}

TEST(SettingsExchange, AFailedWriteEndsTheSendAsAFailure) {
    Exchange e;
    e.model.Find(281)->value = 1;
    EXPECT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::Pending);
    EXPECT_EQ(e.Drained(true), ExchangeResult::SendFailed);
    EXPECT_EQ(e.exchange.LastSendFailure(), SendFailure::LineFailed);
}

// One round is 11 tries. With 10 refusals the eleventh try succeeds and no question is asked. With
// 11 refusals the operator is asked: yes gives Retry, and no gives Abandon after 11 more attempts,
// 22 in all, because the port's counter carries on from the previous call.
TEST(SettingsExchange, BusyLinkIsTriedElevenTimesThenTheOperatorIsAsked) {
    Exchange e;
    e.port.refuseQueue = 10;
    EXPECT_EQ(e.exchange.QueueLine(e.port, "016,00003\r\n", e.op.Ask()), QueueOutcome::Queued);
    EXPECT_EQ(e.port.queueAttempts, 11);
    EXPECT_TRUE(e.op.asked.empty());

    // Replacing the port resets all its counters and scripts.
    e.port = FakePort{};
    e.port.refuseQueue = 11;
    e.op.answers = {true};
    EXPECT_EQ(e.exchange.QueueLine(e.port, "016,00003\r\n", e.op.Ask()), QueueOutcome::Retry);
    EXPECT_EQ(e.port.queueAttempts, 11);
    EXPECT_EQ(e.op.asked, std::vector<std::string>{"016,00003\r\n"});

    e.port.refuseQueue = 11;
    e.op.answers = {false};
    EXPECT_EQ(e.exchange.QueueLine(e.port, "016,00003\r\n", e.op.Ask()), QueueOutcome::Abandon);
    EXPECT_EQ(e.port.queueAttempts, 22);
}

TEST(SettingsExchange, YesTriesAnotherElevenTimes) {
    Exchange e;
    e.model.Find(281)->value = 1;
    // Send acts on the Retry itself: 11 refusals and a yes start a second round, whose fifth try
    // succeeds, so 16 attempts in all.
    e.port.refuseQueue = 15;
    e.op.answers = {true};
    EXPECT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::Pending);
    EXPECT_EQ(e.port.queueAttempts, 16);
    EXPECT_EQ(e.port.lines, std::vector<std::string>{"281,00001\r\n"});
}

// The operator says no before any line has gone out. This still counts as a failed Send with
// reason Abandoned, not as NothingChanged.
TEST(SettingsExchange, NoBeforeTheFirstLineIsASendErrorNotNothingChanged) {
    Exchange e;
    e.model.Find(281)->value = 1;
    e.port.refuseQueue = 11;
    e.op.answers = {false};
    EXPECT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::SendFailed);
    EXPECT_EQ(e.exchange.LastSendFailure(), SendFailure::Abandoned);
    EXPECT_TRUE(e.port.lines.empty());
    EXPECT_FALSE(e.exchange.IsRunning());
}

TEST(SettingsExchange, NoAfterSomeLinesEndsWithTheSendErrorWhenTheyAreOut) {
    Exchange e;
    e.model.Find(281)->value = 1;
    e.model.Find(16)->value = 2;
    e.model.Find(36)->value = 1;
    // After the first line is queued every later queue is refused, so 016 is asked about and
    // refused, and 036 is never tried. The result is held as Pending until the queued line drains.
    e.port.onQueued = [&] { e.port.refuseQueue = 11; };
    e.op.answers = {false};
    EXPECT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::Pending);
    EXPECT_EQ(e.port.lines, std::vector<std::string>{"281,00001\r\n"});
    EXPECT_EQ(e.op.asked, std::vector<std::string>{"016,00002\r\n"});
    EXPECT_EQ(e.Drained(), ExchangeResult::SendFailed);
    EXPECT_EQ(e.exchange.LastSendFailure(), SendFailure::Abandoned)
        << "the lines that went out did not fail";
}

// The printer held 10 and 12 was sent. Going back to 10 differs from what was last sent, so 10
// goes out again.
TEST(SettingsExchange, AnUndoneSentEditIsSentAgain) {
    Exchange e;
    e.model.SetSetting(281, 10);
    e.model.Find(281)->value = 12;
    ASSERT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::Pending);
    ASSERT_EQ(e.Drained(), ExchangeResult::SendFinished);
    e.model.Find(281)->value = 10;
    e.port.lines.clear();
    EXPECT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::Pending);
    EXPECT_EQ(e.port.lines, std::vector<std::string>{"281,00010\r\n"});
    ASSERT_EQ(e.Drained(), ExchangeResult::SendFinished);

    // A Receive stores the printer's value: nothing is left to send.
    ASSERT_EQ(e.exchange.Receive(e.port, {}), ExchangeResult::Pending);
    ASSERT_EQ(e.Line("281,00010\r\n"), ExchangeResult::Pending);
    // A line for 999 ends the reception. After it, 281 equals the printer's reported value and
    // nothing is left to send.
    ASSERT_EQ(e.Line("999,00000\r\n"), ExchangeResult::ReceiveFinished);
    EXPECT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::NothingChanged);
}

struct RangeCase {
    int number;
    std::int32_t value;
    bool sendable;
    const char* line;
};

class SendRangeTest : public testing::TestWithParam<RangeCase> {};

// Values from -32768 to 65535 are sendable. One value out of range stops the whole Send before any
// queue attempt, so even the line for 16 does not go out. When the Send is allowed, 271 and 280
// come before 16 in kSendOrder, which is why c.line is lines[0].
TEST_P(SendRangeTest, OnlyValuesFiveDigitsCarryAreSent) {
    const RangeCase c = GetParam();
    Exchange e;
    e.model.Find(16)->value = 2; // an earlier line that must not go out either
    e.model.Find(c.number)->value = c.value;
    const ExchangeResult result = e.exchange.Send(e.port, e.op.Ask());
    if (c.sendable) {
        EXPECT_EQ(result, ExchangeResult::Pending);
        EXPECT_EQ(e.exchange.LastSendFailure(), SendFailure::None);
        ASSERT_EQ(e.port.lines.size(), 2u);
        EXPECT_EQ(e.port.lines[0], c.line);
    } else {
        EXPECT_EQ(result, ExchangeResult::SendFailed);
        EXPECT_EQ(e.exchange.LastSendFailure(), SendFailure::NotSendable);
        EXPECT_EQ(e.port.queueAttempts, 0);
        EXPECT_FALSE(e.exchange.IsRunning());
    }
}

// Each pair brackets a bound: -32768 and 65535 go out, while -32769 and 65536 are refused.
INSTANTIATE_TEST_SUITE_P(Values, SendRangeTest,
                         testing::Values(RangeCase{271, -1, true, "271,65535\r\n"},
                                         RangeCase{271, -32768, true, "271,32768\r\n"},
                                         RangeCase{271, 65535, true, "271,65535\r\n"},
                                         RangeCase{271, -32769, false, ""},
                                         RangeCase{271, 65536, false, ""},
                                         RangeCase{271, -70000, false, ""},
                                         RangeCase{280, 70000, false, ""}));

TEST(SettingsExchange, MemoryWriteSendsTheCommitLineWhateverTheModelHolds) {
    Exchange e;
    e.model.Find(281)->value = 5;
    // Write queues only the commit line, whatever the model holds.
    EXPECT_EQ(e.exchange.Write(e.port, e.op.Ask()), ExchangeResult::Pending);
    EXPECT_EQ(e.port.lines, std::vector<std::string>{"999,00000\r\n"});
    EXPECT_EQ(e.Drained(), ExchangeResult::SendFinished);

    // 22 refusals cover two rounds: the yes after the first starts the second, and the no after it
    // abandons the Write.
    e.port.refuseQueue = 22;
    e.op.answers = {true, false};
    EXPECT_EQ(e.exchange.Write(e.port, e.op.Ask()), ExchangeResult::WriteAbandoned);
    EXPECT_EQ(e.op.asked.size(), 2u);
    EXPECT_FALSE(e.exchange.IsRunning());
}

TEST(SettingsExchange, ReceiveStoresLinesUntilTheEnd) {
    Exchange e;
    e.model.Find(16)->value = 2;
    // An empty busy callback is passed. It is never called here because the port starts on the
    // first try.
    ASSERT_EQ(e.exchange.Receive(e.port, {}), ExchangeResult::Pending);
    EXPECT_EQ(e.Line("016,00004\r\n"), ExchangeResult::Pending);
    EXPECT_EQ(e.Line("280,00048\r\n"), ExchangeResult::Pending);
    // A blank line, a non-digit number, three fields and an overflowing number are each skipped,
    // and the reception goes on.
    EXPECT_EQ(e.Line("\r\n"), ExchangeResult::Pending);
    EXPECT_EQ(e.Line("12a,5\r\n"), ExchangeResult::Pending);
    EXPECT_EQ(e.Line("1,2,3\r\n"), ExchangeResult::Pending);
    EXPECT_EQ(e.Line("4294967297,5\r\n"), ExchangeResult::Pending);
    // Wire values are held as they came.
    EXPECT_EQ(e.model.Find(16)->value, 4);
    EXPECT_EQ(e.model.Find(16)->exchangedValue, 4);
    EXPECT_EQ(e.model.Find(280)->value, 48);
    EXPECT_EQ(e.model.Find(1)->value, 0);
    EXPECT_EQ(e.port.stops, 0);
    EXPECT_EQ(e.Line("999,00000\r\n"), ExchangeResult::ReceiveFinished);
    // StopReceive is called only when the end line arrives.
    EXPECT_EQ(e.port.stops, 1);
    EXPECT_FALSE(e.exchange.IsRunning());
    // After the end, lines are ignored and not stored.
    EXPECT_EQ(e.Line("016,00001\r\n"), ExchangeResult::Ignored);
    EXPECT_EQ(e.model.Find(16)->value, 4);
}

TEST(SettingsExchange, ALineOfNumberZeroEndsTheReception) {
    Exchange e;
    ASSERT_EQ(e.exchange.Receive(e.port, {}), ExchangeResult::Pending);
    // A setting number of 0 ends the reception just as 999 does.
    EXPECT_EQ(e.Line("0,0\r\n"), ExchangeResult::ReceiveFinished);
}

TEST(SettingsExchange, BusyReceiveAsksUntilTheLinkTakesItOrTheOperatorSaysNo) {
    Exchange e;
    e.port.refuseStart = 2;
    int asked = 0;
    // Two refusals mean two questions, both answered yes, and the third start succeeds: 3
    // attempts.
    EXPECT_EQ(e.exchange.Receive(e.port, [&] { return ++asked < 5; }), ExchangeResult::Pending);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(e.port.startAttempts, 3);
    // OnReceiveFailed ends the reception that was started.
    EXPECT_EQ(e.exchange.OnReceiveFailed(e.port), ExchangeResult::ReceiveFailed);

    e.port.refuseStart = 100;
    EXPECT_EQ(e.exchange.Receive(e.port, [] { return false; }), ExchangeResult::ReceiveAbandoned);
    EXPECT_FALSE(e.exchange.IsRunning());
}

TEST(SettingsExchange, AFailedReceptionKeepsWhatArrived) {
    Exchange e;
    ASSERT_EQ(e.exchange.Receive(e.port, {}), ExchangeResult::Pending);
    EXPECT_EQ(e.Line("281,00033\r\n"), ExchangeResult::Pending);
    EXPECT_EQ(e.exchange.OnReceiveFailed(e.port), ExchangeResult::ReceiveFailed);
    EXPECT_EQ(e.port.stops, 1);
    EXPECT_EQ(e.model.Find(281)->value, 33);
    // Lines stored before the failure stay. A second failure report finds nothing running.
    EXPECT_EQ(e.exchange.OnReceiveFailed(e.port), ExchangeResult::Ignored);
}

TEST(SettingsExchange, OneOperationAtATime) {
    Exchange e;
    e.model.Find(281)->value = 1;
    ASSERT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::Pending);
    // While a Send runs, Receive and Write are refused without touching the port.
    EXPECT_EQ(e.exchange.Receive(e.port, {}), ExchangeResult::Ignored);
    EXPECT_EQ(e.exchange.Write(e.port, e.op.Ask()), ExchangeResult::Ignored);
    EXPECT_EQ(e.port.startAttempts, 0);
    // Reset drops the running Send, so the later drain is ignored.
    e.exchange.Reset();
    EXPECT_EQ(e.Drained(), ExchangeResult::Ignored);
}

} // namespace
// What the window's unsent mark follows: an edit is unsent until a Send that carried it has
// finished; a failed Send or a later edit leaves it unsent, a reception makes it the printer's.
TEST(SettingsExchange, AnEditIsUnsentUntilASendCarryingItFinishes) {
    Exchange e;
    EXPECT_FALSE(e.exchange.HasUnsentChanges());
    e.model.Find(46)->value = 9; // no setting of the Send: never counts
    EXPECT_FALSE(e.exchange.HasUnsentChanges());
    e.model.Find(281)->value = 12;
    EXPECT_TRUE(e.exchange.HasUnsentChanges());

    ASSERT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::Pending);
    EXPECT_TRUE(e.exchange.HasUnsentChanges()) << "queued is not yet sent";
    ASSERT_EQ(e.Drained(true), ExchangeResult::SendFailed);
    EXPECT_TRUE(e.exchange.HasUnsentChanges()) << "a failed Send leaves the edit unsent";

    ASSERT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::Pending);
    ASSERT_EQ(e.Drained(), ExchangeResult::SendFinished);
    EXPECT_FALSE(e.exchange.HasUnsentChanges());

    e.model.Find(281)->value = 13;
    EXPECT_TRUE(e.exchange.HasUnsentChanges());
    e.model.Find(281)->value = 12; // back to what the printer was given
    EXPECT_FALSE(e.exchange.HasUnsentChanges());
    e.model.Find(281)->value = 0; // the printer's own value before the Send: no longer held there
    EXPECT_TRUE(e.exchange.HasUnsentChanges());

    // The reported 15 is neither the 12 that was sent nor the 0 being held. It becomes both the
    // value and the exchanged value, so no edit is left unsent.
    ASSERT_EQ(e.exchange.Receive(e.port, {}), ExchangeResult::Pending);
    // The printer reports another value than it was given (changed at the printer): that is
    // its value now, and no edit is unsent.
    ASSERT_EQ(e.Line("281,00015\r\n"), ExchangeResult::Pending);
    EXPECT_FALSE(e.exchange.HasUnsentChanges());
}

} // namespace zelmor

namespace zelmor {
namespace {

// Before the printer reported its settings, Send carries only the values the user gave whole;
// a bit edited in a switch byte it never reported stops the whole Send before anything goes out.
TEST(SettingsExchange, BeforeAReceiveOnlyWholeValuesGoOutAndAnEditedBitStopsTheSend) {
    // Exchange(false): nothing has been reported. Choose sets a whole value, and such a value
    // counts as the user's even when it equals the start value, as 0 does for 281.
    Exchange e(false);
    e.model.Choose(281, 0); // equal to the start value: still the user's whole value
    e.model.Choose(16, 2);
    ASSERT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::Pending);
    EXPECT_EQ(e.port.lines, (std::vector<std::string>{"281,00000\r\n", "016,00002\r\n"}));
    ASSERT_EQ(e.Drained(), ExchangeResult::SendFinished);

    e.port.lines.clear();
    // Setting bits through Find, not through Choose, leaves these switch bytes partly edited.
    // PartlyEditedSettings lists them in ascending order, and Send refuses with SendNeedsReceive.
    e.model.Find(3)->value = 0x02;
    e.model.Find(1)->value = 0x80;
    EXPECT_EQ(e.exchange.PartlyEditedSettings(), (std::vector<int>{1, 3}));
    EXPECT_EQ(e.exchange.Send(e.port, e.op.Ask()), ExchangeResult::SendNeedsReceive);
    EXPECT_TRUE(e.port.lines.empty()) << "nothing goes out while a byte is partly guessed";
    EXPECT_FALSE(e.exchange.IsRunning());

    // Once the printer reported the bytes, the edits are of known values and go out.
    ASSERT_EQ(e.exchange.Receive(e.port, {}, true), ExchangeResult::Pending);
    ASSERT_EQ(e.Line("001,00016\r\n"), ExchangeResult::Pending);
    ASSERT_EQ(e.Line("003,00016\r\n"), ExchangeResult::Pending);
    ASSERT_EQ(e.Line("999,00000\r\n"), ExchangeResult::ReceiveFinished);
    // Bytes 1 and 3 have now been reported, so no setting remains partly edited.
    EXPECT_TRUE(e.exchange.PartlyEditedSettings().empty());
    EXPECT_EQ(e.model.Find(16)->value, 2) << "a reception keeping choices kept the chosen row";
}

TEST(SettingsExchange, AReceptionCountsWhatArrivedAndWhetherEveryOfferedSettingDid) {
    Exchange e(false);
    EXPECT_FALSE(e.exchange.CountReceived().offeredComplete);
    ASSERT_EQ(e.exchange.Receive(e.port, {}), ExchangeResult::Pending);
    // kSendOrder has 38 entries, but 15 is in it twice, so 37 distinct settings arrive. The line
    // for 46 makes 38 received.
    for (const int number : kSendOrder) {
        ASSERT_EQ(e.Line(FormatSettingsLine(number, 1)), ExchangeResult::Pending);
    }
    ASSERT_EQ(e.Line("046,00001\r\n"), ExchangeResult::Pending);
    ASSERT_EQ(e.Line("999,00000\r\n"), ExchangeResult::ReceiveFinished);
    ReceptionCount count = e.exchange.CountReceived();
    EXPECT_EQ(count.received, 38); // 37 offered settings and one more
    EXPECT_EQ(count.total, 214);
    EXPECT_TRUE(count.offeredComplete);

    // The next reception stops after two lines: only those are this printer's now.
    ASSERT_EQ(e.exchange.Receive(e.port, {}), ExchangeResult::Pending);
    ASSERT_EQ(e.Line("281,00005\r\n"), ExchangeResult::Pending);
    ASSERT_EQ(e.Line("001,00005\r\n"), ExchangeResult::Pending);
    ASSERT_EQ(e.exchange.OnReceiveFailed(e.port), ExchangeResult::ReceiveFailed);
    count = e.exchange.CountReceived();
    EXPECT_EQ(count.received, 2);
    EXPECT_FALSE(count.offeredComplete);
    EXPECT_FALSE(e.model.Find(282)->received);
    EXPECT_EQ(e.model.Find(282)->value, 1) << "the value stays; only its source is unknown";
    std::int32_t wire = 0;
    EXPECT_FALSE(e.model.GetSetting(282, wire));
}

} // namespace
} // namespace zelmor

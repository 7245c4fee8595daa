/*
 * Drives XmodemReceiver through a small wrapper that owns a hand-moved clock and gathers every
 * reply byte as text. Bytes are fed one by one at the current time, and Advance moves the clock
 * and calls Tick, so timeouts fire only when a test asks for them. The tests build their frames
 * with XmodemFrames.h and check the replies, the outcome and the stored image. They cover normal
 * transfers, each kind of bad block, NAK repeats, cut-short blocks, silence, runs of bad tries,
 * CAN, block-number wrap and the fault switches.
 */
#include "sim/XmodemReceiver.h"

#include "tests/sim/XmodemFrames.h"

#include <gtest/gtest.h>

namespace zelmor::sim {
namespace {

using namespace std::chrono_literals;
using test::BlockData;
using test::Frame;
using test::kAck;
using test::kCan;
using test::kEot;
using test::kNak;
using test::kSoh;
using TimePoint = XmodemReceiver::TimePoint;

// The exact bytes the stray switch is expected to put ahead of some replies, compared as given.
const std::string kStray("\x00?\xff", 3);

// A receiver on a hand-moved clock whose replies are collected as text.
class Receiver {
public:
    // The reply callback appends to m_replies; the last argument is passed as nullptr.
    explicit Receiver(XmodemReceiver::Faults faults = {})
        : m_receiver(
              faults,
              [this](std::span<const std::uint8_t> bytes) {
                  // The callback can run during Start and Feed, so m_replies must already exist,
                  // which the member order below ensures.
                  m_replies.append(bytes.begin(), bytes.end());
              },
              nullptr) {}

    // Lets tests call the receiver's own queries, such as Outcome, Image and NextDeadline, through
    // the wrapper.
    XmodemReceiver* operator->() { return &m_receiver; }

    void Start() { m_receiver.Start(m_now); }
    void Feed(const std::vector<std::uint8_t>& bytes) {
        for (const std::uint8_t byte : bytes) {
            // Every byte of one Feed call gets the same time point, so a frame arrives in a single
            // instant.
            m_receiver.Feed(byte, m_now);
        }
    }
    void Advance(std::chrono::milliseconds step) {
        m_now += step;
        // Tick runs only here, so deadlines are checked only when the clock has moved.
        m_receiver.Tick(m_now);
    }
    // The replies since the last call.
    std::string Replies() { return std::exchange(m_replies, std::string()); }
    // Tests compare NextDeadline against this.
    TimePoint Now() const { return m_now; }

private:
    // Starts one hour past the clock's zero, so deadlines computed as now plus a span stay well
    // above zero.
    TimePoint m_now = TimePoint{} + 1h;
    std::string m_replies;
    // Declared after m_replies, so it is built after the string its callback writes to.
    XmodemReceiver m_receiver;
};

// Turns a few byte values into a string for comparison with Replies.
std::string Bytes(std::initializer_list<std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(SimXmodemReceiver, ReceivesBlocksAndEndsWithTheAcknowledgedEot) {
    Receiver receiver;
    receiver.Start();
    EXPECT_EQ(receiver.Replies(), Bytes({kNak}));
    receiver.Feed(Frame(1, BlockData(1)));
    EXPECT_EQ(receiver.Replies(), Bytes({kAck}));
    receiver.Feed(Frame(2, BlockData(2)));
    EXPECT_EQ(receiver.Replies(), Bytes({kAck}));
    EXPECT_EQ(receiver->Outcome(), XmodemOutcome::Running);
    receiver.Feed({kEot});
    EXPECT_EQ(receiver.Replies(), Bytes({kAck}));
    EXPECT_EQ(receiver->Outcome(), XmodemOutcome::Completed);
    std::vector<std::uint8_t> expected = BlockData(1);
    const std::vector<std::uint8_t> second = BlockData(2);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(receiver->Image(), expected);
    // A completed transfer leaves no deadline pending.
    EXPECT_FALSE(receiver->NextDeadline().has_value());
}

// Each case sends block 1 correctly, then one second try as given, then block 2 correctly.
TEST(SimXmodemReceiver, AnswersEachKindOfBlock) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> frame;
        std::uint8_t answer;
    };
    // Each broken frame starts from a good block 2 and changes one part.
    std::vector<std::uint8_t> badSum = Frame(2, BlockData(2));
    badSum.back() = static_cast<std::uint8_t>(badSum.back() + 1);
    std::vector<std::uint8_t> badData = Frame(2, BlockData(2));
    // Index 50 lies in the data, which starts after the three header bytes, so the sum no longer
    // matches.
    badData[50] ^= 0x10;
    std::vector<std::uint8_t> badComplement = Frame(2, BlockData(2));
    // Block 2's complement should be 253, and 0 makes the header inconsistent.
    badComplement[2] = 0x00;
    // A repeat of block 1 is acknowledged but not stored. Block 3 is ahead of the expected block
    // 2, and block 0 is not the expected number, so both are refused.
    const Case cases[] = {
        {"repeat of the previous block", Frame(1, BlockData(1)), kAck},
        {"wrong sum", badSum, kNak},
        {"a data byte changed on the way", badData, kNak},
        {"complement does not match", badComplement, kNak},
        {"block from the future", Frame(3, BlockData(3)), kNak},
        {"block number zero", Frame(0, BlockData(0)), kNak},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receiver receiver;
        receiver.Start();
        receiver.Feed(Frame(1, BlockData(1)));
        receiver.Replies();
        receiver.Feed(c.frame);
        EXPECT_EQ(receiver.Replies(), Bytes({c.answer}));
        receiver.Feed(Frame(2, BlockData(2)));
        EXPECT_EQ(receiver.Replies(), Bytes({kAck}));
        receiver.Feed({kEot});
        EXPECT_EQ(receiver->Outcome(), XmodemOutcome::Completed);
        // 256 bytes means two 128-byte blocks, so the repeat and the refused tries added nothing.
        EXPECT_EQ(receiver->Image().size(), 256u) << "only blocks 1 and 2 are stored";
        EXPECT_EQ(
            std::vector<std::uint8_t>(receiver->Image().begin() + 128, receiver->Image().end()),
            BlockData(2));
    }
}

// The first NAK comes at Start, then one every 3 s: none at 2999 ms and one at 3000 ms. Eight more
// at 6 s to 27 s make ten in all, and the step to 30 s sends nothing and abandons.
TEST(SimXmodemReceiver, RepeatsTheNakUntilTheFirstBlockStartsThenGivesUp) {
    Receiver receiver;
    receiver.Start();
    EXPECT_EQ(receiver.Replies(), Bytes({kNak}));
    receiver.Advance(2999ms);
    EXPECT_EQ(receiver.Replies(), "");
    receiver.Advance(1ms);
    EXPECT_EQ(receiver.Replies(), Bytes({kNak}));
    for (int i = 0; i < 8; ++i) {
        receiver.Advance(3s);
    }
    EXPECT_EQ(receiver.Replies(), std::string(8, kNak)) << "ten NAKs in all";
    EXPECT_EQ(receiver->Outcome(), XmodemOutcome::Running);
    receiver.Advance(3s);
    EXPECT_EQ(receiver.Replies(), "");
    EXPECT_EQ(receiver->Outcome(), XmodemOutcome::Abandoned);
}

TEST(SimXmodemReceiver, NoiseBeforeTheFirstBlockIsSkippedAndTheNaksStopWithIt) {
    Receiver receiver;
    receiver.Start();
    receiver.Replies();
    // Text, an ACK byte and 0xFF are no block start, so they neither count as a block nor stop the
    // NAK repeat.
    receiver.Feed({'0', ',', '0', '\r', '\n', kAck, 0xFF});
    receiver.Advance(3s);
    EXPECT_EQ(receiver.Replies(), Bytes({kNak}));
    receiver.Feed(Frame(1, BlockData(1)));
    EXPECT_EQ(receiver.Replies(), Bytes({kAck}));
    // Once block 1 is in, the NAK repeat stops: six seconds pass without a reply.
    receiver.Advance(3s);
    receiver.Advance(3s);
    EXPECT_EQ(receiver.Replies(), "");
}

TEST(SimXmodemReceiver, ABlockCutShortIsRefusedAfterOneSecond) {
    Receiver receiver;
    receiver.Start();
    receiver.Replies();
    std::vector<std::uint8_t> frame = Frame(1, BlockData(1));
    // 60 of the 132 frame bytes.
    receiver.Feed(std::vector<std::uint8_t>(frame.begin(), frame.begin() + 60));
    receiver.Advance(999ms);
    EXPECT_EQ(receiver.Replies(), "");
    receiver.Advance(1ms);
    // After 1000 ms without the rest the partial block is dropped with a NAK, and the full frame
    // then counts as new.
    EXPECT_EQ(receiver.Replies(), Bytes({kNak}));
    receiver.Feed(frame);
    EXPECT_EQ(receiver.Replies(), Bytes({kAck}));
    EXPECT_EQ(receiver->Image(), BlockData(1));
}

TEST(SimXmodemReceiver, SilenceBetweenBlocksAbandonsTheTransfer) {
    Receiver receiver;
    receiver.Start();
    receiver.Feed(Frame(1, BlockData(1)));
    receiver.Replies();
    // The silence limit after a block is 10 s: at 9999 ms it still runs, and at 10000 ms it is
    // abandoned without a reply.
    receiver.Advance(9999ms);
    EXPECT_EQ(receiver->Outcome(), XmodemOutcome::Running);
    receiver.Advance(1ms);
    EXPECT_EQ(receiver->Outcome(), XmodemOutcome::Abandoned);
    EXPECT_EQ(receiver.Replies(), "");
}

// A host that gave up on its upload and went back to its text lines, or a line full of noise,
// must not hold the printer in firmware mode: only a valid block restarts the wait.
TEST(SimXmodemReceiver, OnlyAValidBlockKeepsTheTransferAlive) {
    Receiver receiver;
    receiver.Start();
    receiver.Feed(Frame(1, BlockData(1)));
    receiver.Replies();
    std::vector<std::uint8_t> bad = Frame(2, BlockData(2));
    bad.back() ^= 0xFF;
    // Steps at 2, 4, 6 and 8 s each feed a text line, and at 6 s a bad block as well. None of them
    // moves the deadline set by block 1, so at 8 s it is still 2 s away, 10 s after block 1.
    for (int second = 2; second < 10; second += 2) {
        receiver.Advance(2s);
        receiver.Feed({'0', ',', '0', '\r', '\n'});
        if (second == 6) {
            receiver.Feed(bad);
            EXPECT_EQ(receiver.Replies(), Bytes({kNak}));
        }
    }
    EXPECT_EQ(receiver->NextDeadline(), receiver.Now() + 2s);
    receiver.Advance(1999ms);
    EXPECT_EQ(receiver->Outcome(), XmodemOutcome::Running);
    receiver.Advance(1ms);
    EXPECT_EQ(receiver->Outcome(), XmodemOutcome::Abandoned);

    // A valid block (a repeat included) does restart it.
    Receiver alive;
    alive.Start();
    alive.Feed(Frame(1, BlockData(1)));
    // Gaps of 9 s stay under the 10 s limit, since each valid block, the repeat included, restarts
    // it: 27 s in all and still running.
    alive.Advance(9s);
    alive.Feed(Frame(1, BlockData(1)));
    alive.Advance(9s);
    alive.Feed(Frame(2, BlockData(2)));
    alive.Advance(9s);
    EXPECT_EQ(alive->Outcome(), XmodemOutcome::Running);
    // The repeat of block 1 was not stored, so only blocks 1 and 2 make 256 bytes.
    EXPECT_EQ(alive->Image().size(), 256u);
}

TEST(SimXmodemReceiver, TenBadTriesInARowCancel) {
    Receiver receiver;
    receiver.Start();
    receiver.Replies();
    std::vector<std::uint8_t> bad = Frame(1, BlockData(1));
    bad.back() ^= 0xFF;
    // Nine bad tries get nine NAKs; the tenth in a row is answered with two CAN bytes instead and
    // cancels.
    for (int i = 0; i < 9; ++i) {
        receiver.Feed(bad);
    }
    EXPECT_EQ(receiver.Replies(), std::string(9, kNak));
    receiver.Feed(bad);
    EXPECT_EQ(receiver.Replies(), Bytes({kCan, kCan}));
    EXPECT_EQ(receiver->Outcome(), XmodemOutcome::Cancelled);
}

TEST(SimXmodemReceiver, CanFromTheSenderEndsTheTransfer) {
    Receiver receiver;
    receiver.Start();
    receiver.Feed(Frame(1, BlockData(1)));
    // A single CAN from the sender cancels the transfer.
    receiver.Feed({kCan});
    EXPECT_EQ(receiver->Outcome(), XmodemOutcome::Cancelled);
}

TEST(SimXmodemReceiver, BlockNumbersWrapAfter255) {
    Receiver receiver;
    receiver.Start();
    receiver.Replies();
    // Casting to uint8_t makes block 256 travel as 0 and block 257 as 1. Here 0 follows 255, so
    // unlike the "block number zero" case it is the expected number.
    for (int block = 1; block <= 257; ++block) {
        receiver.Feed(Frame(static_cast<std::uint8_t>(block), BlockData(block)));
    }
    EXPECT_EQ(receiver.Replies(), std::string(257, kAck));
    receiver.Feed({kEot});
    // 257 blocks of 128 bytes make 32896 bytes; the last 128 must be block 257's data.
    ASSERT_EQ(receiver->Image().size(), 257u * 128u);
    EXPECT_EQ(std::vector<std::uint8_t>(receiver->Image().end() - 128, receiver->Image().end()),
              BlockData(257));
}

// With nakAll, every sound block is refused yet still counts as a valid try: each 5 s gap restarts
// the wait, and no run of refusals cancels.
TEST(SimXmodemReceiver, TheNakStormSwitchRefusesEveryTryAndNeverGivesUp) {
    Receiver receiver({.nakBlock = std::nullopt, .cancelBlock = std::nullopt, .nakAll = true});
    receiver.Start();
    EXPECT_EQ(receiver.Replies(), Bytes({kNak}));
    // Far more tries than a run of bad tries that cancels, and far longer than the silence that
    // abandons: a sound block keeps the receiver there, refusing it.
    for (int tryCount = 1; tryCount <= 3 * XmodemReceiver::kMaxBadTries; ++tryCount) {
        receiver.Feed(Frame(1, BlockData(1)));
        ASSERT_EQ(receiver.Replies(), Bytes({kNak})) << "try " << tryCount;
        receiver.Advance(5s);
        // Once blocks arrive no NAK repeat fires, even though no block was accepted.
        ASSERT_EQ(receiver.Replies(), "") << "try " << tryCount;
        ASSERT_EQ(receiver->Outcome(), XmodemOutcome::Running) << "try " << tryCount;
    }
    EXPECT_TRUE(receiver->Image().empty());
}

TEST(SimXmodemReceiver, FaultSwitches) {
    struct Case {
        const char* name;
        XmodemReceiver::Faults faults;
        std::string start;  // replies to Start
        std::string blocks; // replies to blocks 1, 2, 2 again, 3
        XmodemOutcome outcome;
        std::size_t stored;
    };
    const std::string ack = Bytes({kAck});
    // nakBlock = 2 refuses the first copy of block 2, so the second copy is taken as new.
    // cancelBlock = 2 answers two CANs, after which nothing more is sent and only block 1 is
    // stored. nakAll stores nothing yet completes on EOT. stray puts kStray ahead of the Start NAK
    // and of the ACKs for new blocks, but not ahead of the repeat's ACK.
    const Case cases[] = {
        {"none", {}, Bytes({kNak}), ack + ack + ack + ack, XmodemOutcome::Completed, 3},
        {"NAK the first try of block 2",
         {.nakBlock = 2, .cancelBlock = std::nullopt, .stray = false},
         Bytes({kNak}),
         ack + Bytes({kNak}) + ack + ack,
         XmodemOutcome::Completed,
         3},
        {"CAN at block 2",
         {.nakBlock = std::nullopt, .cancelBlock = 2, .stray = false},
         Bytes({kNak}),
         ack + Bytes({kCan, kCan}),
         XmodemOutcome::Cancelled,
         1},
        {"NAK every try",
         {.nakBlock = std::nullopt, .cancelBlock = std::nullopt, .nakAll = true, .stray = false},
         Bytes({kNak}),
         Bytes({kNak, kNak, kNak, kNak}),
         XmodemOutcome::Completed,
         0},
        {"stray bytes",
         {.nakBlock = std::nullopt, .cancelBlock = std::nullopt, .stray = true},
         kStray + Bytes({kNak}),
         kStray + ack + kStray + ack + ack + kStray + ack,
         XmodemOutcome::Completed,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receiver receiver(c.faults);
        receiver.Start();
        EXPECT_EQ(receiver.Replies(), c.start);
        receiver.Feed(Frame(1, BlockData(1)));
        receiver.Feed(Frame(2, BlockData(2)));
        receiver.Feed(Frame(2, BlockData(2)));
        receiver.Feed(Frame(3, BlockData(3)));
        EXPECT_EQ(receiver.Replies(), c.blocks);
        receiver.Feed({kEot});
        EXPECT_EQ(receiver->Outcome(), c.outcome);
        // stored counts 128-byte blocks, so 3 means 384 bytes.
        EXPECT_EQ(receiver->Image().size(), c.stored * 128);
    }
}

} // namespace
} // namespace zelmor::sim

/*
 * These tests cover PacedQueue, which holds pushed bytes until their due time. PopDue returns what
 * is due by a given time, and NextDue gives the earliest due time, or nothing once the queue is
 * empty. A rate of 0 makes everything due at once. Any other rate gives each byte ten bit times on
 * the line, and bytes pushed while the line is busy wait behind the ones on it. An optional gap
 * delays a piece only when it follows the previous piece closely.
 */
#include "sim/PacedQueue.h"

#include <gtest/gtest.h>

namespace zelmor::sim {
namespace {

using namespace std::chrono_literals;
using TimePoint = PacedQueue::TimePoint;

const TimePoint kStart = TimePoint{} + 1h;

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(SimPacedQueue, WithoutPacingEverythingIsDueAtOnce) {
    PacedQueue queue(0);
    queue.Push(Bytes("abc"), kStart);
    EXPECT_EQ(queue.NextDue(), kStart);
    EXPECT_EQ(queue.PopDue(kStart), Bytes("abc"));
    EXPECT_FALSE(queue.NextDue().has_value());
}

TEST(SimPacedQueue, EachByteTakesTenBitTimes) {
    PacedQueue queue(9600);
    // 10 bits at 9600 bps is 1.0416… ms, truncated to whole nanoseconds. A byte is due when its
    // own byte time ends, so "abc" pushed at kStart is due at 1, 2 and 3 byte times.
    const auto byteTime = std::chrono::nanoseconds(1'041'666); // 10 / 9600 s
    EXPECT_EQ(queue.ByteTime(), byteTime);
    queue.Push(Bytes("abc"), kStart);
    EXPECT_EQ(queue.NextDue(), kStart + byteTime);
    EXPECT_TRUE(queue.PopDue(kStart + byteTime - 1ns).empty());
    EXPECT_EQ(queue.PopDue(kStart + 2 * byteTime), Bytes("ab"));
    // Bytes pushed while the line is busy queue behind the ones already on it.
    queue.Push(Bytes("d"), kStart + 2 * byteTime);
    // "d" could start only when "c" left at 3 byte times, so it is due at 4, not at 3.
    EXPECT_EQ(queue.PopDue(kStart + 3 * byteTime), Bytes("c"));
    EXPECT_EQ(queue.NextDue(), kStart + 4 * byteTime);
    EXPECT_EQ(queue.Size(), 1u);
}

TEST(SimPacedQueue, AGapKeepsPiecesApartOnlyWhenTheyFollowEachOther) {
    PacedQueue queue(0);
    queue.Push(Bytes("ab"), kStart, 10ms);
    // Both pieces are pushed at kStart, so the second must wait 10 ms after the first has left.
    queue.Push(Bytes("cd"), kStart, 10ms);
    EXPECT_EQ(queue.PopDue(kStart), Bytes("ab"));
    EXPECT_TRUE(queue.PopDue(kStart + 9ms).empty());
    EXPECT_EQ(queue.NextDue(), kStart + 10ms);
    EXPECT_EQ(queue.PopDue(kStart + 10ms), Bytes("cd"));
    // Long after the last piece, a new one leaves at once.
    queue.Push(Bytes("e"), kStart + 1s, 10ms);
    EXPECT_EQ(queue.PopDue(kStart + 1s), Bytes("e"));
}

} // namespace
} // namespace zelmor::sim

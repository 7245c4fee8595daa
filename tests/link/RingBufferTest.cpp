/*
 * Unit tests for CRingBuffer, a queue of variable-length records kept in fixed-size slots; as the
 * records here show, the first constructor argument acts as the slot size and the second as the
 * slot count. The tests check record order and lengths, that one slot always stays free, and that
 * oversize records and too-small read buffers are refused without loss. They also cover
 * wrap-around, DropNewest and Clear, and one producer with one consumer on separate threads.
 */
#include "link/RingBuffer.h"

#include <array>
#include <gtest/gtest.h>
#include <numeric>
#include <thread>
#include <vector>

using zelmor::link::CRingBuffer;

namespace {

// Builds consecutive bytes from seed, wrapping at 256; Record(3, 1) is {1, 2, 3}, so a wrong
// offset or length shows in the compared bytes.
std::vector<std::uint8_t> Record(std::size_t length, std::uint8_t seed) {
    std::vector<std::uint8_t> record(length);
    std::iota(record.begin(), record.end(), seed);
    return record;
}

TEST(RingBuffer, KeepsRecordsInOrderWithTheirLengths) {
    CRingBuffer queue(256, 256);
    const auto first = Record(3, 1);
    const auto second = Record(256, 7);
    ASSERT_TRUE(queue.Put(first.data(), first.size()));
    ASSERT_TRUE(queue.Put(second.data(), second.size()));
    std::array<std::uint8_t, 256> out{};
    ASSERT_EQ(queue.Get(out.data(), out.size()), 3);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), out.begin()));
    ASSERT_EQ(queue.Get(out.data(), out.size()), 256);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), out.begin()));
    // An empty queue gives 0, which differs from the -1 given for a buffer that is too small.
    EXPECT_EQ(queue.Get(out.data(), out.size()), 0);
    EXPECT_FALSE(queue.HasData());
}

TEST(RingBuffer, LengthZeroStoresOneFullSlot) {
    CRingBuffer queue(16, 4);
    const auto record = Record(16, 0);
    // Length 0 stores a whole 16-byte slot, so Get returns 16.
    ASSERT_TRUE(queue.Put(record.data(), 0));
    std::array<std::uint8_t, 16> out{};
    EXPECT_EQ(queue.Get(out.data(), out.size()), 16);
}

TEST(RingBuffer, RefusesARecordLongerThanASlot) {
    CRingBuffer queue(16, 4);
    const auto record = Record(17, 0);
    EXPECT_FALSE(queue.Put(record.data(), record.size()));
    EXPECT_FALSE(queue.HasData());
}

// 256 slots take 255 records: the next Put returns false and the 255 stay queued in order.
TEST(RingBuffer, HoldsSlotCountMinusOneAndRefusesMoreWithoutChange) {
    CRingBuffer queue(256, 256);
    for (int i = 0; i < 255; ++i) {
        const auto record = Record(1, static_cast<std::uint8_t>(i));
        ASSERT_TRUE(queue.Put(record.data(), 1)) << i;
    }
    const auto extra = Record(1, 0xEE);
    EXPECT_FALSE(queue.Put(extra.data(), 1));
    std::array<std::uint8_t, 256> out{};
    for (int i = 0; i < 255; ++i) {
        ASSERT_EQ(queue.Get(out.data(), out.size()), 1);
        EXPECT_EQ(out[0], static_cast<std::uint8_t>(i));
    }
    EXPECT_EQ(queue.Get(out.data(), out.size()), 0);
}

TEST(RingBuffer, TooSmallCapacityLeavesTheRecordQueued) {
    CRingBuffer queue(256, 8);
    const auto record = Record(10, 3);
    ASSERT_TRUE(queue.Put(record.data(), record.size()));
    std::array<std::uint8_t, 256> out{};
    // 9 bytes cannot take the 10-byte record, so Get returns -1 and keeps it queued. The retry
    // then gets it, and its last byte is 3 + 9 = 12.
    EXPECT_EQ(queue.Get(out.data(), 9), -1);
    EXPECT_TRUE(queue.HasData());
    EXPECT_EQ(queue.Get(out.data(), 10), 10);
    EXPECT_EQ(out[9], 12);
}

TEST(RingBuffer, WrapsAroundTheEndOfItsSlots) {
    // Ten put/get pairs on 3 slots pass the last slot several times, so both positions must wrap
    // back to the first slot.
    CRingBuffer queue(4, 3);
    std::array<std::uint8_t, 4> out{};
    for (std::uint8_t i = 0; i < 10; ++i) {
        const auto record = Record(2, i);
        ASSERT_TRUE(queue.Put(record.data(), 2));
        ASSERT_EQ(queue.Get(out.data(), out.size()), 2);
        EXPECT_EQ(out[0], i);
    }
}

TEST(RingBuffer, ClearAndDropNewest) {
    CRingBuffer queue(4, 8);
    const auto a = Record(1, 1);
    const auto b = Record(1, 2);
    ASSERT_TRUE(queue.Put(a.data(), 1));
    ASSERT_TRUE(queue.Put(b.data(), 1));
    // Drops b, the last record put, and leaves a. Once the queue is emptied, DropNewest returns
    // false.
    EXPECT_TRUE(queue.DropNewest());
    std::array<std::uint8_t, 4> out{};
    ASSERT_EQ(queue.Get(out.data(), out.size()), 1);
    EXPECT_EQ(out[0], 1);
    EXPECT_FALSE(queue.DropNewest());
    ASSERT_TRUE(queue.Put(a.data(), 1));
    queue.Clear();
    EXPECT_FALSE(queue.HasData());
    EXPECT_TRUE(queue.Put(b.data(), 1));
}

TEST(RingBuffer, OneProducerAndOneConsumerOnTwoThreads) {
    CRingBuffer queue(8, 16);
    constexpr int kRecords = 20000;
    std::thread producer([&] {
        // i only advances when Put succeeds, and a full queue makes the producer yield, so all
        // 20000 records are put in order.
        for (int i = 0; i < kRecords;) {
            const std::array<std::uint8_t, 2> record{static_cast<std::uint8_t>(i),
                                                     static_cast<std::uint8_t>(i >> 8)};
            if (queue.Put(record.data(), record.size())) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    int next = 0;
    std::array<std::uint8_t, 1> small{};
    std::array<std::uint8_t, 8> out{};
    while (next < kRecords) {
        // A refused Get must leave the queue usable for both threads.
        if (queue.Get(small.data(), small.size()) == -1) {
            ASSERT_EQ(queue.Get(out.data(), out.size()), 2);
            // Each record holds i's low 16 bits as low byte then high byte. 20000 fits in 16 bits,
            // so the mask changes nothing here.
            ASSERT_EQ(out[0] | (out[1] << 8), next & 0xFFFF);
            ++next;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_FALSE(queue.HasData());
}

} // namespace

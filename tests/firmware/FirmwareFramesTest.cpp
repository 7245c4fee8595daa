/*
 * Checks the frame builders byte by byte against literal expectations. Each builder writes into a
 * FirmwareFrame and returns how many bytes it used, and the first of those bytes counts the bytes
 * after it. A data block is that count (132), SOH, the number and its complement, 128 bytes of
 * data padded with 0xAA, and the low byte of their sum.
 */
#include "firmware/FirmwareFrames.h"

#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

namespace zelmor::firmware {
namespace {

// The wire bytes, restated so that a change to a constant shows.
constexpr std::uint8_t kSohByte = 0x01, kEotByte = 0x04, kPad = 0xAA;

// Copies only the first `total` bytes, so anything past what a builder reports never enters the
// comparison.
std::vector<std::uint8_t> AsVector(const FirmwareFrame& frame, std::size_t total) {
    return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(total)};
}

TEST(FirmwareFrames, StartCommandAndEndAreLinkFrames) {
    FirmwareFrame frame{};
    EXPECT_EQ(AsVector(frame, BuildStartCommand(frame)),
              (std::vector<std::uint8_t>{3, '1', 0x0D, 0x0A}));
    EXPECT_EQ(AsVector(frame, BuildEndOfTransfer(frame)), (std::vector<std::uint8_t>{1, kEotByte}));
}

TEST(FirmwareFrames, DataBlocksArePaddedAndSummed) {
    std::vector<std::uint8_t> counting(128);
    std::iota(counting.begin(), counting.end(), 0); // sum 8128 = 0x1FC0
    struct Case {
        const char* name;
        std::uint8_t number;
        std::vector<std::uint8_t> data;
        std::uint8_t complement;
        std::size_t dataBytes;
        std::uint8_t sum;
    };
    // Pad sums: 128 × 0xAA = 0x5500, whose low byte is 0; in the wrap case 0xFF + 0x01 = 0x100
    // also drops out, which leaves only the 126 pad bytes.
    const Case cases[] = {
        {"a full block", 1, counting, 0xFE, 128, 0xC0},
        {"one byte and 127 pad bytes",
         2,
         {0x10},
         0xFD,
         1,
         static_cast<std::uint8_t>(0x10 + 127 * kPad)},
        {"nothing: 128 pad bytes sum to 0", 1, {}, 0xFE, 0, 0x00},
        {"number 0 after 255", 0, {0xFF, 0x01}, 0xFF, 2, static_cast<std::uint8_t>(126 * kPad)},
        {"number 255", 255, {0x7F}, 0x00, 1, static_cast<std::uint8_t>(0x7F + 127 * kPad)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareFrame frame{};
        // 0x55 appears in no expected byte, so any position the builder leaves unwritten fails the
        // checks.
        frame.fill(0x55);
        ASSERT_EQ(BuildDataBlock(frame, c.number, c.data), 133u);
        EXPECT_EQ(frame[0], 132);
        EXPECT_EQ(frame[1], kSohByte);
        EXPECT_EQ(frame[2], c.number);
        EXPECT_EQ(frame[3], c.complement);
        for (std::size_t i = 0; i < 128; ++i) {
            const std::uint8_t expected = i < c.dataBytes ? c.data[i] : kPad;
            ASSERT_EQ(frame[4 + i], expected) << "data position " << i;
        }
        EXPECT_EQ(frame[132], c.sum);
    }
}

TEST(FirmwareFrames, MoreThanOneBlockOfDataIsCut) {
    FirmwareFrame frame{};
    const std::vector<std::uint8_t> data(200, 0x01);
    ASSERT_EQ(BuildDataBlock(frame, 7, data), 133u);
    // 200 bytes of 0x01 would sum to 200 (0xC8); 128 shows that only the first 128 were taken.
    EXPECT_EQ(frame[132], 128);
}

} // namespace
} // namespace zelmor::firmware

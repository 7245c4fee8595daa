#pragma once

// Blocks as an XMODEM checksum sender builds them, written out here rather than taken from the
// printer's code, so the tests check the receiver against the wire format itself.

#include <cstdint>
#include <string>
#include <vector>

namespace zelmor::sim::test {

constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kCan = 0x18;

// 128 data bytes that differ from block to block.
inline std::vector<std::uint8_t> BlockData(int seed) {
    std::vector<std::uint8_t> data(128);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
    }
    return data;
}

// SOH, number, complement, the data, the 8-bit sum.
inline std::vector<std::uint8_t> Frame(std::uint8_t number, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> frame{kSoh, number, static_cast<std::uint8_t>(255 - number)};
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : data) {
        frame.push_back(byte);
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    frame.push_back(sum);
    return frame;
}

inline std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace zelmor::sim::test

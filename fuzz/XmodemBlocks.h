#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace zelmor::fuzz {

// A 128-byte XMODEM block with the 8-bit sum, as a sender puts it on the line.
inline std::vector<std::uint8_t> XmodemBlock(std::uint8_t number,
                                             std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> frame = {0x01, number, static_cast<std::uint8_t>(~number)};
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 128; ++i) {
        const std::uint8_t byte = i < data.size() ? data[i] : 0x1A;
        frame.push_back(byte);
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    frame.push_back(sum);
    return frame;
}

// Whether `sent` holds an intact block numbered `number` carrying exactly `data`: a receiver may
// store only blocks that came over the line whole.
inline bool BlockWasSent(const std::vector<std::uint8_t>& sent, std::uint8_t number,
                         std::span<const std::uint8_t> data) {
    const std::vector<std::uint8_t> frame = XmodemBlock(number, data);
    return std::search(sent.begin(), sent.end(), frame.begin(), frame.end()) != sent.end();
}

} // namespace zelmor::fuzz

/*
 * Builds the three firmware frames into a FirmwareFrame, each led by a length byte that counts the
 * bytes after it, and returns the total length including that byte.
 */
#include "firmware/FirmwareFrames.h"

#include <algorithm>

namespace zelmor::firmware {

std::size_t BuildStartCommand(FirmwareFrame& frame) {
    frame[0] = 3;
    frame[1] = '1';
    frame[2] = '\r';
    frame[3] = '\n';
    return 4;
}

std::size_t BuildEndOfTransfer(FirmwareFrame& frame) {
    frame[0] = 1;
    frame[1] = kEot;
    return 2;
}

std::size_t BuildDataBlock(FirmwareFrame& frame, std::uint8_t number,
                           std::span<const std::uint8_t> data) {
    // Length byte 132, then SOH, the block number and its ones' complement (block 1 carries 0x01
    // and 0xFE). Data shorter than 128 bytes is padded with kPadByte, and the sum adds all 128
    // payload bytes modulo 256, padding included.
    frame[0] = static_cast<std::uint8_t>(kBlockWireSize);
    frame[1] = kSoh;
    frame[2] = number;
    frame[3] = static_cast<std::uint8_t>(~number);
    const std::size_t used = std::min(data.size(), kBlockDataSize);
    std::uint8_t* const payload = frame.data() + 4;
    std::copy_n(data.begin(), used, payload);
    std::fill(payload + used, payload + kBlockDataSize, kPadByte);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kBlockDataSize; ++i) {
        sum = static_cast<std::uint8_t>(sum + payload[i]);
    }
    payload[kBlockDataSize] = sum;
    return kFrameCapacity;
}

} // namespace zelmor::firmware

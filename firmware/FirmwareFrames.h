#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zelmor::firmware {

// The bytes of the printer's firmware protocol: XMODEM with the 8-bit sum, after a start command.
inline constexpr std::uint8_t kSoh = 0x01;
inline constexpr std::uint8_t kEot = 0x04;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;
inline constexpr std::uint8_t kCan = 0x18;
// Fills a block past the end of the image.
inline constexpr std::uint8_t kPadByte = 0xAA;

inline constexpr std::size_t kBlockDataSize = 128;
// SOH, number, complement, data, sum.
inline constexpr std::size_t kBlockWireSize = kBlockDataSize + 4;

// Every frame is kept as a LinkFrame (length byte first) with room for the largest, a block.
inline constexpr std::size_t kFrameCapacity = kBlockWireSize + 1;
using FirmwareFrame = std::array<std::uint8_t, kFrameCapacity>;

// "1", CR, LF as a LinkFrame; fills `frame` and returns its total length (4).
std::size_t BuildStartCommand(FirmwareFrame& frame);

// EOT as a LinkFrame; returns its total length (2).
std::size_t BuildEndOfTransfer(FirmwareFrame& frame);

// Block `number` carrying `data` (at most 128 bytes; the rest is padded with 0xAA) as a
// LinkFrame; returns its total length (133). More than 128 bytes of data are cut to 128.
std::size_t BuildDataBlock(FirmwareFrame& frame, std::uint8_t number,
                           std::span<const std::uint8_t> data);

} // namespace zelmor::firmware

/*
 * Converts a RomRecord to and from its 128-byte file form, four address bytes high first and then
 * the 124 data bytes, and computes where a run lands, doing the relocation sum in signed 64 bits
 * so that a negative or too-high result is caught instead of wrapped.
 */
#include "romtools/RomRecord.h"

#include <algorithm>

namespace zelmor {

void RomRecord::Encode(std::uint8_t* out) const {
    out[0] = static_cast<std::uint8_t>(address >> 24);
    out[1] = static_cast<std::uint8_t>(address >> 16);
    out[2] = static_cast<std::uint8_t>(address >> 8);
    out[3] = static_cast<std::uint8_t>(address);
    std::copy(data.begin(), data.end(), out + 4);
}

RomRecord RomRecord::Decode(const std::uint8_t* in) {
    RomRecord record;
    record.address = (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) |
                     (std::uint32_t{in[2]} << 8) | std::uint32_t{in[3]};
    std::copy(in + 4, in + kSize, record.data.begin());
    return record;
}

std::optional<std::uint32_t> PlaceRun(std::uint64_t runStart, int length, bool relocate,
                                      std::uint32_t newBase, std::uint32_t lowestAddress) {
    constexpr std::int64_t kLast = 0xFFFFFFFF;
    if (length <= 0 || runStart > static_cast<std::uint64_t>(kLast)) {
        return std::nullopt;
    }
    std::int64_t first = static_cast<std::int64_t>(runStart);
    if (relocate) {
        first += std::int64_t{newBase} - std::int64_t{lowestAddress};
    }
    // For example, a 124-byte run at 0x10, moved with newBase 0xFFFFFF90 and lowest address 0,
    // starts at 0xFFFFFFA0 but ends at 0x1_0000_001B, so it is refused.
    if (first < 0 || first + length - 1 > kLast) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(first);
}

} // namespace zelmor

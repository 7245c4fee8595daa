#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace zelmor {

// One record of a converted image: the load address of its first data byte and the data of one
// firmware block. The length of the run it carries is not stored; positions after the run hold
// 0xFF, which is also what erased memory reads.
struct RomRecord {
    static constexpr int kSize = 128;
    static constexpr int kDataSize = 124;
    static constexpr std::uint8_t kFill = 0xFF;

    std::uint32_t address = 0;
    std::array<std::uint8_t, kDataSize> data{};

    // The 128 bytes of the file form: the address big-endian, then the data.
    void Encode(std::uint8_t* out) const;
    // Reads the file form back; `in` holds kSize bytes.
    [[nodiscard]] static RomRecord Decode(const std::uint8_t* in);
};

// The address a run is written at. Without relocation it is the run's own start; with it the
// image moves so that its lowest data byte lands at `newBase` and every other byte keeps its
// distance from that one. Empty when any of the run's `length` bytes would fall outside the
// 32-bit address space: the sum is never wrapped round.
[[nodiscard]] std::optional<std::uint32_t> PlaceRun(std::uint64_t runStart, int length,
                                                    bool relocate, std::uint32_t newBase,
                                                    std::uint32_t lowestAddress);

} // namespace zelmor

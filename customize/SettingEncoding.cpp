#include "customize/SettingEncoding.h"

#include <algorithm>
#include <array>

namespace zelmor {
namespace {

constexpr std::array<std::int32_t, 4> kOneToFour = {1, 2, 3, 4};                    // 16, 21
constexpr std::array<std::int32_t, 9> kOneToNine = {1, 2, 3, 4, 5, 6, 7, 8, 9};     // 18
constexpr std::array<std::int32_t, 3> kOneToThree = {1, 2, 3};                      // 20
constexpr std::array<std::int32_t, 10> kOneToTen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; // 32
constexpr std::array<std::int32_t, 5> kOneToFive = {1, 2, 3, 4, 5};                 // 33
// Paper mode: none, receipt without and with black mark, label without and with black mark.
constexpr std::array<std::int32_t, 5> kPaperModeCodes = {0, 48, 49, 64, 65}; // 280

} // namespace

std::span<const std::int32_t> WireCodes(int number) {
    switch (number) {
    case 16:
    case 21:
        return kOneToFour;
    case 18:
        return kOneToNine;
    case 20:
        return kOneToThree;
    case 32:
        return kOneToTen;
    case 33:
        return kOneToFive;
    case 280:
        return kPaperModeCodes;
    default:
        return {};
    }
}

std::int32_t EncodeWireValue(int number, std::int32_t value) {
    const std::span<const std::int32_t> codes = WireCodes(number);
    if (value < 0 || static_cast<std::size_t>(value) >= codes.size()) {
        return value;
    }
    return codes[static_cast<std::size_t>(value)];
}

std::int32_t DecodeWireValue(int number, std::int32_t wireValue) {
    const std::span<const std::int32_t> codes = WireCodes(number);
    const auto found = std::find(codes.begin(), codes.end(), wireValue);
    if (found == codes.end()) {
        return wireValue;
    }
    return static_cast<std::int32_t>(found - codes.begin());
}

} // namespace zelmor

#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace zelmor {

inline constexpr std::size_t kSettingCount = 214;

// The line number that ends the printer's answer and that, sent with value 0, makes the printer
// store its settings. It is not a setting.
inline constexpr int kEndOfSettingsNumber = 999;

namespace detail {

struct SettingRange {
    int first;
    int last;
};

// The printer's setting numbers as runs; every number outside them is not a setting.
inline constexpr SettingRange kSettingRanges[] = {
    {1, 4},     {6, 10},    {15, 33},   {36, 39},   {46, 49},   {52, 55},   {57, 60},
    {62, 65},   {67, 70},   {72, 75},   {77, 80},   {82, 85},   {91, 95},   {101, 104},
    {106, 108}, {110, 110}, {112, 112}, {120, 128}, {135, 145}, {150, 161}, {165, 188},
    {190, 213}, {215, 238}, {240, 249}, {255, 260}, {270, 277}, {280, 287},
};

consteval std::array<int, kSettingCount> ExpandSettingRanges() {
    std::array<int, kSettingCount> numbers{};
    std::size_t next = 0;
    for (const SettingRange& range : kSettingRanges) {
        for (int number = range.first; number <= range.last; ++number) {
            numbers.at(next++) = number;
        }
    }
    if (next != kSettingCount) {
        throw "the setting ranges do not hold kSettingCount numbers";
    }
    return numbers;
}

} // namespace detail

// Every setting number the printer defines, ascending.
inline constexpr std::array<int, kSettingCount> kSettingNumbers = detail::ExpandSettingRanges();

// Position of `number` in kSettingNumbers, or -1 when the number is not a setting.
[[nodiscard]] constexpr int SettingIndex(int number) {
    const auto found = std::lower_bound(kSettingNumbers.begin(), kSettingNumbers.end(), number);
    if (found == kSettingNumbers.end() || *found != number) {
        return -1;
    }
    return static_cast<int>(found - kSettingNumbers.begin());
}

[[nodiscard]] constexpr bool IsSettingNumber(int number) {
    return SettingIndex(number) >= 0;
}

// Settings 120-128 ask the printer to reset one of its counters; they carry a request flag in
// place of an exchanged value.
[[nodiscard]] constexpr bool IsCounterResetSetting(int number) {
    return number >= 120 && number <= 128;
}

} // namespace zelmor

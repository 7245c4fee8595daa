#pragma once

#include <array>
#include <cstddef>

namespace zelmor {

// Positions of the category list (list 2000) of the customization page.
enum class SettingsCategory : int {
    MemorySwitch = 0,
    Interface = 1,
    Mechanical = 2,
    Character = 3,
    Presenter = 4,
    PageLayout = 5,
};
inline constexpr int kCategoryCount = 6;

// The page reuses one pool of controls for every category; these tables say which setting a
// control feeds while a category is shown. They match the layouts, so a control always feeds
// the setting whose value its layout put into it.

inline constexpr int kSwitchButtonCount = 32; // switch buttons 4400 + i
inline constexpr int kOptionListCount = 25;   // option lists 4300 + i
inline constexpr int kNumberFieldCount = 32;  // numeric fields 4100 + i, spin buttons 4200 + i

// One switch button of category MemorySwitch: the bit of a memory-switch setting it edits and
// the label that shows the switch's value.
struct SwitchBit {
    int setting;
    int bit;
    int displayId;
};

// Eight buttons per memory switch, the highest bit first; switch 4 shows its value in 4007
// because 4006 holds its caption.
inline constexpr std::array<SwitchBit, kSwitchButtonCount> kSwitchBitTable = [] {
    constexpr int kDisplays[] = {4003, 4004, 4005, 4007};
    std::array<SwitchBit, kSwitchButtonCount> table{};
    for (int i = 0; i < kSwitchButtonCount; ++i) {
        table[static_cast<std::size_t>(i)] = {i / 8 + 1, 7 - i % 8, kDisplays[i / 8]};
    }
    return table;
}();

// The setting each of option lists 4300-4306 feeds, by category; 0 for none. Lists 4307-4324
// feed no setting in any category.
inline constexpr int kBoundOptionLists = 7;
inline constexpr std::array<std::array<int, kBoundOptionLists>, kCategoryCount> kOptionListTable = {
    {
        {0, 0, 0, 0, 0, 0, 0},        // MemorySwitch
        {6, 7, 8, 9, 10, 0, 0},       // Interface
        {16, 17, 18, 19, 20, 21, 33}, // Mechanical
        {36, 37, 38, 39, 0, 0, 0},    // Character
        {270, 277, 0, 0, 0, 0, 0},    // Presenter
        {280, 0, 0, 0, 0, 0, 0},      // PageLayout
    }};

// The setting each numeric field feeds, by category; 0 for none.
inline constexpr std::array<std::array<int, kNumberFieldCount>, kCategoryCount> kNumberFieldTable =
    [] {
        std::array<std::array<int, kNumberFieldCount>, kCategoryCount> table{};
        table[static_cast<std::size_t>(SettingsCategory::Mechanical)][9] = 15;
        for (int i = 0; i < 6; ++i) {
            table[static_cast<std::size_t>(SettingsCategory::Presenter)]
                 [static_cast<std::size_t>(i)] = 271 + i;
        }
        for (int i = 0; i < 7; ++i) {
            table[static_cast<std::size_t>(SettingsCategory::PageLayout)]
                 [static_cast<std::size_t>(i)] = 281 + i;
        }
        return table;
    }();

// The switch button's entry, or null for an index outside 0-31.
[[nodiscard]] constexpr const SwitchBit* FindSwitchBit(int index) {
    if (index < 0 || index >= kSwitchButtonCount) {
        return nullptr;
    }
    return &kSwitchBitTable[static_cast<std::size_t>(index)];
}

// The setting option list 4300 + `index` feeds in `category` (a list-2000 position), or 0.
[[nodiscard]] constexpr int OptionListSetting(int category, int index) {
    if (category < 0 || category >= kCategoryCount || index < 0 || index >= kBoundOptionLists) {
        return 0;
    }
    return kOptionListTable[static_cast<std::size_t>(category)][static_cast<std::size_t>(index)];
}

// The setting numeric field 4100 + `index` feeds in `category` (a list-2000 position), or 0.
[[nodiscard]] constexpr int NumberFieldSetting(int category, int index) {
    if (category < 0 || category >= kCategoryCount || index < 0 || index >= kNumberFieldCount) {
        return 0;
    }
    return kNumberFieldTable[static_cast<std::size_t>(category)][static_cast<std::size_t>(index)];
}

} // namespace zelmor

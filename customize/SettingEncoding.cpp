/*
 * Maps list settings between the page's rows and the wire codes the printer holds. ListCodes picks
 * the code array from the setting's kind in the offered table: 0 and 1 for OFF/ON, the setting's
 * own codes when OwnCodes names them, and otherwise row numbers, one per list row. RowToWire
 * indexes into that array and WireToRow searches it.
 */
#include "customize/SettingEncoding.h"

#include "customize/OfferedSettings.h"

#include <algorithm>
#include <array>

namespace zelmor {
namespace {

constexpr std::array<std::int32_t, 4> kOneToFour = {1, 2, 3, 4};                // 16, 21
constexpr std::array<std::int32_t, 9> kOneToNine = {1, 2, 3, 4, 5, 6, 7, 8, 9}; // 18
constexpr std::array<std::int32_t, 3> kOneToThree = {1, 2, 3};                  // 20
constexpr std::array<std::int32_t, 5> kOneToFive = {1, 2, 3, 4, 5};             // 33
// Paper mode: none, receipt without and with black mark, label without and with black mark.
constexpr std::array<std::int32_t, 5> kPaperModeCodes = {0, 48, 49, 64, 65}; // 280

// The lists without codes of their own travel as their row numbers.
constexpr std::array<std::int32_t, 32> kRowNumbers = [] {
    // Filled at compile time with 0..31, so a list without codes of its own can travel as at most
    // 32 rows.
    std::array<std::int32_t, 32> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<std::int32_t>(i);
    }
    return rows;
}();

// Only these six list settings have codes of their own; any other number gives an empty span, and
// ListCodes then falls back to row numbers.
std::span<const std::int32_t> OwnCodes(int number) {
    switch (number) {
    case 16:
    case 21:
        return kOneToFour;
    case 18:
        return kOneToNine;
    case 20:
        return kOneToThree;
    case 33:
        return kOneToFive;
    case 280:
        return kPaperModeCodes;
    default:
        return {};
    }
}

} // namespace

std::span<const std::int32_t> ListCodes(int number) {
    const OfferedSetting* offered = FindOfferedSetting(number);
    if (offered == nullptr) {
        return {};
    }
    switch (offered->kind) {
    case OfferedKind::OnOff:
        return std::span(kRowNumbers).first(2);
    case OfferedKind::OptionList: {
        if (const std::span<const std::int32_t> own = OwnCodes(number); !own.empty()) {
            return own;
        }
        // Example: setting 9 has 3 rows, so its codes are 0, 1 and 2.
        return std::span(kRowNumbers).first(std::min(ListRowCount(*offered), kRowNumbers.size()));
    }
    case OfferedKind::SwitchByte:
    case OfferedKind::Number:
        break;
    }
    return {};
}

bool IsListSetting(int number) {
    return !ListCodes(number).empty();
}

std::optional<WireCode> RowToWire(int number, ListRow row) {
    const std::span<const std::int32_t> codes = ListCodes(number);
    // Negative rows and rows past the list are refused, e.g. row 5 of setting 280, which has five
    // codes.
    if (row.index < 0 || static_cast<std::size_t>(row.index) >= codes.size()) {
        return std::nullopt;
    }
    return WireCode{codes[static_cast<std::size_t>(row.index)]};
}

std::optional<ListRow> WireToRow(int number, WireCode code) {
    const std::span<const std::int32_t> codes = ListCodes(number);
    // A setting without a list gives an empty span, so every code is refused.
    const auto found = std::find(codes.begin(), codes.end(), code.value);
    if (found == codes.end()) {
        return std::nullopt;
    }
    return ListRow{static_cast<int>(found - codes.begin())};
}

} // namespace zelmor

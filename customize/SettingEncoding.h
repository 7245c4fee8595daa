#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zelmor {

// The settings model, the settings file and the printer all hold a setting's wire value; only the
// page's lists work with rows. A row and a wire code are different types, so neither can be
// taken for the other: a printer's value that no row stands for stays that value and is never
// read as a row, and a row number written in a file is never read as a code.

// A row of a setting's list, 0 for the first, as the page shows the list.
struct ListRow {
    int index = 0;
    friend bool operator==(ListRow, ListRow) = default;
};

// A setting's value as it travels to and from the printer.
struct WireCode {
    std::int32_t value = 0;
    friend bool operator==(WireCode, WireCode) = default;
};

// The wire codes a list setting takes, by row: the printer's codes for the lists that have
// their own, the row numbers for the others, 0 and 1 for OFF and ON. Empty for a setting the
// page offers no list of.
[[nodiscard]] std::span<const std::int32_t> ListCodes(int number);

// Whether `number` is a setting the page shows as a list (OFF and ON included).
[[nodiscard]] bool IsListSetting(int number);

// The wire code of a row, or nothing when the list has no such row.
[[nodiscard]] std::optional<WireCode> RowToWire(int number, ListRow row);

// The row that stands for a wire code, or nothing when the list holds no such code.
[[nodiscard]] std::optional<ListRow> WireToRow(int number, WireCode code);

} // namespace zelmor

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zelmor {

// One line of the printer's answer to a settings request, read as "digits, comma, digits" up to
// the first CR or LF (or the 256th byte).
struct ParsedSettingsLine {
    enum class Kind {
        Setting, // store `value` under `number` and wait for the next line
        End,     // the answer is complete (number 999, or a line whose number is 0)
        Empty,   // a line ending at once: ignore it
        Dropped, // a byte other than digit, comma, CR or LF, a second comma, or a field too
                 // large for a setting: ignore the line
    };
    Kind kind = Kind::Dropped;
    std::int32_t number = 0;
    std::int32_t value = 0;
};

// The most bytes of a received line that are looked at.
inline constexpr std::size_t kSettingsLineLimit = 256;

// Reads one received line. A line with number 999 is both a setting line for the model (which
// ignores the number) and the end: `kind` is End with number and value filled in. A field that
// does not fit a signed 32-bit number, or a second comma (two lines run together after a lost
// line end), drops the line instead of storing a wrong value under a wrong number.
[[nodiscard]] ParsedSettingsLine ParseSettingsLine(std::span<const std::uint8_t> line);

} // namespace zelmor

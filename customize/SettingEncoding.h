#pragma once

#include <cstdint>
#include <span>

namespace zelmor {

// Most settings travel as they are edited. A few option lists travel as printer codes instead of
// list positions: position n goes out as codes[n] and a received code comes back as its position.

// The printer codes of `number` by list position; empty when the setting travels unchanged.
[[nodiscard]] std::span<const std::int32_t> WireCodes(int number);

// The wire value of an edited value. A value outside the list positions (negative included)
// travels unchanged.
[[nodiscard]] std::int32_t EncodeWireValue(int number, std::int32_t value);

// The edited value of a received wire value. A code the list does not hold is kept as the
// position. Such a value survives a round trip unchanged only when it is no position of the list
// (for setting 16, wire 0 is position 0 and goes back as code 1); the exchange sends only values
// the user changed, so an unknown value that nobody edits is never sent back.
[[nodiscard]] std::int32_t DecodeWireValue(int number, std::int32_t wireValue);

} // namespace zelmor

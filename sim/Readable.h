#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelmor::sim {

// Bytes as a quoted C-style text for the log: printable ASCII as it is, CR and LF as \r and \n,
// a quote and a backslash escaped, every other byte as \xNN.
[[nodiscard]] std::string ReadableBytes(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string ReadableBytes(std::string_view bytes);

} // namespace zelmor::sim

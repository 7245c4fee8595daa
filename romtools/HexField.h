#pragma once

#include <cstdint>
#include <string_view>

namespace zelmor {

// The value of a hex field of the image-tool pages: at most `maxDigits` hex digits, either case;
// an empty text counts as 0. False, with `value` untouched, for anything else.
[[nodiscard]] inline bool ParseHexDigits(std::string_view text, int maxDigits,
                                         std::uint32_t& value) {
    if (text.size() > static_cast<std::size_t>(maxDigits)) {
        return false;
    }
    std::uint32_t parsed = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return false;
        }
        parsed = (parsed << 4) | static_cast<std::uint32_t>(digit);
    }
    value = parsed;
    return true;
}

} // namespace zelmor

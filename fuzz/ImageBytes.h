#pragma once

#include "fuzz/Require.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace zelmor::fuzz {

// One byte of an image at its address.
struct PlacedByte {
    std::uint64_t address;
    std::uint8_t value;
    bool operator==(const PlacedByte&) const = default;
};

// Reads every run a reader delivers, `capacity` bytes at a time at most, as placed bytes in
// delivery order. `limit` bounds the bytes the source can hold, so a reader that never reaches
// its end stops the run instead of hanging it.
template <typename Reader>
std::vector<PlacedByte> DeliveredBytes(Reader& reader, int capacity, std::size_t limit) {
    std::vector<PlacedByte> bytes;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(capacity));
    for (;;) {
        std::uint64_t start = 0;
        const int count = reader.ReadChunk(buffer.data(), capacity, &start);
        Require(count >= 0 && count <= capacity, "a run fits the buffer");
        if (count == 0) {
            return bytes;
        }
        for (int i = 0; i < count; ++i) {
            bytes.push_back(
                {start + static_cast<unsigned>(i), buffer[static_cast<std::size_t>(i)]});
        }
        Require(bytes.size() <= limit, "a reader delivers no more bytes than its source holds");
    }
}

inline bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether every character of `line` from `from` on is a hex digit (true for none).
inline bool HexFrom(std::string_view line, std::size_t from) {
    for (std::size_t at = from; at < line.size(); ++at) {
        if (!IsHexDigit(line[at])) {
            return false;
        }
    }
    return true;
}

// The value of a hex digit. A line's fields are read only once HexFrom has passed it: a stray
// character makes the line malformed, it is not read as some value.
inline std::uint8_t DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    return 0;
}

inline std::uint8_t PairValue(std::string_view line, std::size_t at) {
    return static_cast<std::uint8_t>(DigitValue(line[at]) * 16 + DigitValue(line[at + 1]));
}

// The lines of a text image: LF ends a line, and a CR before that LF is not part of it.
inline std::vector<std::string_view> TextLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, feed - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = feed + 1;
    }
    return lines;
}

} // namespace zelmor::fuzz

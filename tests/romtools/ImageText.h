#pragma once

// Builders of S-record and Intel HEX lines for the tests, written out independently of the
// readers (a test that borrowed the reader's own arithmetic could not catch a fault in it).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zelmor::test {

inline std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char pair[3];
    for (const std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

// An S-record line of `type` ('0' … '9') with an address of `addressBytes` bytes.
inline std::string SLine(char type, int addressBytes, std::uint32_t address,
                         const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes;
    bytes.push_back(static_cast<std::uint8_t>(addressBytes + data.size() + 1));
    for (int i = addressBytes - 1; i >= 0; --i) {
        bytes.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (const std::uint8_t b : bytes) {
        sum += b;
    }
    bytes.push_back(static_cast<std::uint8_t>(~sum));
    std::string line{'S', type};
    line += HexBytes(bytes);
    return line;
}

inline std::string S1(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    return SLine('1', 2, address, data);
}
inline std::string S2(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    return SLine('2', 3, address, data);
}
inline std::string S3(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    return SLine('3', 4, address, data);
}

// An Intel HEX line of `type` with a 16-bit address.
inline std::string HexLine(int type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes{
        static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (const std::uint8_t b : bytes) {
        sum += b;
    }
    bytes.push_back(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    std::string line(1, ':');
    line += HexBytes(bytes);
    return line;
}

inline std::vector<std::uint8_t> Counting(std::size_t n, std::uint8_t first = 0) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(first + i);
    }
    return bytes;
}

inline std::string Lines(const std::vector<std::string>& lines, const char* end = "\n") {
    std::string text;
    for (const std::string& line : lines) {
        text += line + end;
    }
    return text;
}

} // namespace zelmor::test

#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelmor::comm {

// A serial line's character format and speed, as a technician writes it: "19200,8,E,1".
// Header-only, so that the virtual printer, which links none of the port code, reads and writes
// the same notation as the tool.
struct LineFormat {
    enum class Parity : std::uint8_t { None, Even, Odd };

    std::uint32_t baud = 9600;
    int dataBits = 8; // 7 or 8
    Parity parity = Parity::None;
    int stopBits = 1; // 1 or 2

    friend bool operator==(const LineFormat&, const LineFormat&) = default;
};

// The speeds a line format may name: those the terminal driver and the serial port both know.
inline constexpr std::uint32_t kLineFormatSpeeds[] = {110,  300,   600,   1200,  2400,  4800,
                                                      9600, 19200, 38400, 57600, 115200};

[[nodiscard]] inline char ParityLetter(LineFormat::Parity parity) {
    switch (parity) {
    case LineFormat::Parity::Even:
        return 'E';
    case LineFormat::Parity::Odd:
        return 'O';
    case LineFormat::Parity::None:
        break;
    }
    return 'N';
}

// "19200,8,E,1".
[[nodiscard]] inline std::string ToText(const LineFormat& format) {
    return std::to_string(format.baud) + "," + std::to_string(format.dataBits) + "," +
           ParityLetter(format.parity) + "," + std::to_string(format.stopBits);
}

// Reads "SPEED,DATA,PARITY,STOP" (parity N, E or O in either case); nothing when a field is
// missing, extra or outside what a line can carry.
[[nodiscard]] inline std::optional<LineFormat> ParseLineFormat(std::string_view text) {
    std::string_view fields[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(',');
        if ((i < 3) == (comma == std::string_view::npos)) {
            return std::nullopt;
        }
        fields[i] = text.substr(0, comma);
        text = i < 3 ? text.substr(comma + 1) : std::string_view();
    }
    const auto number = [](std::string_view field, std::uint32_t& value) {
        const char* end = field.data() + field.size();
        const auto [stop, error] = std::from_chars(field.data(), end, value);
        return !field.empty() && error == std::errc() && stop == end;
    };
    LineFormat format;
    std::uint32_t data = 0;
    std::uint32_t stop = 0;
    if (!number(fields[0], format.baud) || !number(fields[1], data) || !number(fields[3], stop) ||
        fields[2].size() != 1) {
        return std::nullopt;
    }
    bool knownSpeed = false;
    for (const std::uint32_t speed : kLineFormatSpeeds) {
        knownSpeed = knownSpeed || speed == format.baud;
    }
    if (!knownSpeed || (data != 7 && data != 8) || (stop != 1 && stop != 2)) {
        return std::nullopt;
    }
    format.dataBits = static_cast<int>(data);
    format.stopBits = static_cast<int>(stop);
    switch (fields[2].front()) {
    case 'N':
    case 'n':
        format.parity = LineFormat::Parity::None;
        break;
    case 'E':
    case 'e':
        format.parity = LineFormat::Parity::Even;
        break;
    case 'O':
    case 'o':
        format.parity = LineFormat::Parity::Odd;
        break;
    default:
        return std::nullopt;
    }
    return format;
}

} // namespace zelmor::comm

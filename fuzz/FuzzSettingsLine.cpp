// The line the printer sends for each setting: any bytes may arrive, so the parser must read
// every one without fault, agree with a plain reading of the line's grammar, and give back what
// a well-formed line carries.
#include "customize/SettingEncoding.h"
#include "customize/SettingsLineParser.h"
#include "fuzz/Require.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>

namespace {

using zelmor::ParsedSettingsLine;
using zelmor::fuzz::Require;

// A field of decimal digits as a number, empty when it does not fit a signed 32-bit one.
std::optional<std::int64_t> FieldNumber(const std::string& digits) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return 0;
    }
    const std::string significant = digits.substr(first);
    if (significant.size() > 10) {
        return std::nullopt;
    }
    const std::int64_t number = std::stoll(significant);
    if (number > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return number;
}

// What the line should read as: digits, at most one comma, up to CR, LF or the 256th byte.
ParsedSettingsLine Expected(std::span<const std::uint8_t> line) {
    ParsedSettingsLine expected; // Dropped
    const std::size_t limit = std::min(line.size(), zelmor::kSettingsLineLimit);
    std::string fields[2];
    int field = 0;
    std::size_t end = 0;
    for (; end < limit; ++end) {
        const std::uint8_t byte = line[end];
        if (byte == '\r' || byte == '\n') {
            break;
        }
        if (byte == ',') {
            if (field == 1) {
                return expected;
            }
            field = 1;
        } else if (byte >= '0' && byte <= '9') {
            fields[field] += static_cast<char>(byte);
        } else {
            return expected;
        }
    }
    const auto number = FieldNumber(fields[0]);
    const auto value = FieldNumber(fields[1]);
    if (!number || !value) {
        return expected;
    }
    expected.number = static_cast<std::int32_t>(*number);
    expected.value = static_cast<std::int32_t>(*value);
    if (expected.number == 999) {
        expected.kind = ParsedSettingsLine::Kind::End;
    } else if (expected.number != 0) {
        expected.kind = ParsedSettingsLine::Kind::Setting;
    } else {
        expected.kind = end == 0 ? ParsedSettingsLine::Kind::Empty : ParsedSettingsLine::Kind::End;
    }
    return expected;
}

std::int32_t ReadInt(const std::uint8_t* data) {
    std::int32_t value = 0;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// The input's first bytes taken as a setting the page holds: the line the printer would send for
// it must read back as the same number and, decoded, the same value.
void CheckRoundTrip(const std::uint8_t* data, std::size_t size) {
    if (size < 8) {
        return;
    }
    static constexpr int kListNumbers[] = {16, 18, 20, 21, 33, 38, 280};
    const std::int32_t rawNumber = ReadInt(data);
    const int number = rawNumber < 0 ? kListNumbers[static_cast<std::uint32_t>(rawNumber) % 7]
                                     : (rawNumber == 0 ? 1 : rawNumber);
    const std::int32_t value = ReadInt(data + 4) & std::numeric_limits<std::int32_t>::max();
    // A list's row goes out as its code and the code comes back as the same row.
    const auto codes = zelmor::ListCodes(number);
    const std::optional<zelmor::ListRow> row =
        codes.empty() ? std::nullopt
                      : std::optional(zelmor::ListRow{
                            static_cast<int>(value % static_cast<std::int32_t>(codes.size()))});
    const std::int32_t wire = row ? zelmor::RowToWire(number, *row)->value : value;
    Require(wire >= 0, "a held setting travels as a number the printer can send back");
    char text[40];
    const int length = std::snprintf(text, sizeof text, "%03d,%05d\r\n", number, wire);
    const auto parsed = zelmor::ParseSettingsLine(
        std::span(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::size_t>(length)));
    Require(parsed.kind ==
                (number == 999 ? ParsedSettingsLine::Kind::End : ParsedSettingsLine::Kind::Setting),
            "a well-formed line reads as a setting (or the end)");
    Require(parsed.number == number, "a well-formed line keeps its number");
    Require(parsed.value == wire, "a well-formed line keeps its value");
    Require(!row || zelmor::WireToRow(number, zelmor::WireCode{parsed.value}) == row,
            "a list's row comes back as it was sent");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> line(data, size);
    const ParsedSettingsLine parsed = zelmor::ParseSettingsLine(line);
    const ParsedSettingsLine expected = Expected(line);
    Require(parsed.kind == expected.kind, "the line is judged by its grammar");
    if (expected.kind != ParsedSettingsLine::Kind::Dropped &&
        expected.kind != ParsedSettingsLine::Kind::Empty) {
        Require(parsed.number == expected.number, "the number is the first field");
        Require(parsed.value == expected.value, "the value is the second field");
    }
    CheckRoundTrip(data, size);
    return 0;
}

/*
 * Turns one received line into a setting, an end mark, an empty line or a dropped line, reading
 * digits and at most one comma up to the first CR or LF, or up to kSettingsLineLimit bytes.
 */
#include "customize/SettingsLineParser.h"

#include "customize/SettingNumbers.h"

#include <algorithm>
#include <limits>

namespace zelmor {

ParsedSettingsLine ParseSettingsLine(std::span<const std::uint8_t> line) {
    // Each field grows in 64 bits and is checked against the int32 maximum after every digit, so
    // "2147483648" drops the line before the casts below could wrap it; one more digit on the
    // maximum still fits in 64 bits.
    constexpr std::int64_t kFieldMax = std::numeric_limits<std::int32_t>::max();
    ParsedSettingsLine parsed;
    std::int64_t fields[2] = {0, 0};
    int field = 0;
    const std::size_t length = std::min(line.size(), kSettingsLineLimit);
    std::size_t at = 0;
    for (; at < length; ++at) {
        const std::uint8_t byte = line[at];
        if (byte == '\r' || byte == '\n') {
            break;
        }
        if (byte == ',') {
            if (field == 1) {
                return parsed; // Dropped
            }
            field = 1;
        } else if (byte >= '0' && byte <= '9') {
            fields[field] = fields[field] * 10 + (byte - '0');
            if (fields[field] > kFieldMax) {
                return parsed; // Dropped
            }
        } else {
            return parsed; // Dropped
        }
    }
    parsed.number = static_cast<std::int32_t>(fields[0]);
    parsed.value = static_cast<std::int32_t>(fields[1]);
    // Number 999 is End with number and value kept. Number 0 is End only when bytes were read
    // ("0,5" or ",7"), while a line that breaks at its first byte, or has none, is Empty.
    if (parsed.number == kEndOfSettingsNumber) {
        parsed.kind = ParsedSettingsLine::Kind::End;
    } else if (parsed.number != 0) {
        parsed.kind = ParsedSettingsLine::Kind::Setting;
    } else if (at == 0) {
        parsed.kind = ParsedSettingsLine::Kind::Empty;
    } else {
        parsed.kind = ParsedSettingsLine::Kind::End;
    }
    return parsed;
}

} // namespace zelmor

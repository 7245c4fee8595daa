/*
 * Classifies one Intel HEX text line for the shared text-image reader and checks its checksum.
 * Decode reads the count, address and type fields at fixed character offsets, and an ExtendedBase
 * result carries the new base in `address`.
 */
#include "romtools/IntelHexReader.h"

namespace zelmor {

ImageLine CIntelHexReader::Decode(std::string_view line) const {
    ImageLine record;
    if (line.empty() || line[0] != ':') {
        record.kind = ImageLine::Kind::Foreign;
        return record;
    }
    record.kind = ImageLine::Kind::Malformed;
    // The shortest line is 11 characters: ':' plus the count, address, type and checksum pairs,
    // and every character after the colon must be a hex digit.
    if (line.size() < 11 || !AllHexDigits(line.substr(1))) {
        return record;
    }
    const int count = HexByte(line.data() + 1);
    // Example: a count of 0x10 needs 11 + 32 = 43 characters.
    if (line.size() != 11 + 2 * static_cast<std::size_t>(count)) {
        return record;
    }
    const std::uint32_t address =
        (std::uint32_t{HexByte(line.data() + 3)} << 8) | HexByte(line.data() + 5);
    switch (HexByte(line.data() + 7)) {
    case 0x00:
    case 0x51:
        if (count == 0) {
            record.kind = ImageLine::Kind::EmptyData;
            return record;
        }
        record.kind = ImageLine::Kind::Data;
        record.address = address;
        record.dataOffset = 9;
        record.dataBytes = count;
        return record;
    case 0x01:
        record.kind = ImageLine::Kind::End;
        return record;
    case 0x02:
    case 0x04: {
        if (count != 2) {
            return record;
        }
        const std::uint32_t value =
            (std::uint32_t{HexByte(line.data() + 9)} << 8) | HexByte(line.data() + 11);
        record.kind = ImageLine::Kind::ExtendedBase;
        // Example: type 04 with 0x0800 gives 0x08000000, and type 02 with 0x1000 gives 0x10000.
        record.address = HexByte(line.data() + 7) == 0x02 ? value * 16 : value << 16;
        return record;
    }
    default:
        record.kind = ImageLine::Kind::Skip;
        return record;
    }
}

bool CIntelHexReader::ChecksumMatches(std::string_view line) const {
    if (line.size() < 3 || line.size() % 2 != 1) {
        return false;
    }
    const std::uint8_t sum = SumOfPairs(line.substr(1, line.size() - 3));
    // Example: pairs summing to 0x5A need a checksum of 0xA6, since 0x5A + 0xA6 wraps to 0 in 8
    // bits.
    return static_cast<std::uint8_t>(-sum) == HexByte(line.data() + line.size() - 2);
}

} // namespace zelmor

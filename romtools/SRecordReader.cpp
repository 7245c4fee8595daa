/*
 * Splits one S-record line into its kind, address and data span for the shared text reader, and
 * checks its checksum. The reader uses the kind to pick the lines that carry data, and uses the
 * offset and byte count to read their digits.
 */
#include "romtools/SRecordReader.h"

namespace zelmor {

ImageLine CSRecordReader::Decode(std::string_view line) const {
    ImageLine record;
    if (line.empty() || line[0] != 'S') {
        record.kind = ImageLine::Kind::Foreign;
        return record;
    }
    // From here the line stays Malformed unless a later check proves it usable.
    record.kind = ImageLine::Kind::Malformed;
    if (line.size() < 4 || !AllHexDigits(line.substr(1))) {
        return record;
    }
    const int count = HexByte(line.data() + 2);
    // For example, an S1 line with count 0x13 (19) needs 4 + 38 = 42 characters: 2 address bytes,
    // 16 data bytes and 1 checksum byte.
    if (line.size() != 4 + 2 * static_cast<std::size_t>(count)) {
        return record;
    }
    int addressBytes = 0;
    switch (line[1]) {
    case '1':
        addressBytes = 2;
        break;
    case '2':
        addressBytes = 3;
        break;
    case '3':
        addressBytes = 4;
        break;
    case '7':
    case '8':
    case '9':
        // The termination record ends the data; it still needs its checksum.
        if (count >= 1) {
            record.kind = ImageLine::Kind::End;
        }
        return record;
    default:
        // A record without data still needs its checksum.
        if (count >= 1) {
            record.kind = ImageLine::Kind::Skip;
        }
        return record;
    }
    // The count must hold the address bytes plus the checksum byte; an S3 line with count 4 has no
    // room and stays Malformed.
    if (count < addressBytes + 1) {
        return record;
    }
    std::uint32_t address = 0;
    for (int i = 0; i < addressBytes; ++i) {
        address = (address << 8) | HexByte(line.data() + 4 + 2 * i);
    }
    record.kind = ImageLine::Kind::Data;
    record.address = address;
    record.dataOffset = 4 + 2 * static_cast<std::size_t>(addressBytes);
    // The count minus the address and checksum bytes; an S1 line with count 3 gives a Data line
    // with no bytes, which the scan leaves out of the lowest address.
    record.dataBytes = count - addressBytes - 1;
    return record;
}

bool CSRecordReader::ChecksumMatches(std::string_view line) const {
    if (line.size() < 4 || line.size() % 2 != 0) {
        return false;
    }
    // The sum covers the count, address and data pairs; it skips the 'S', the type digit and the
    // two checksum digits.
    const std::uint8_t sum = SumOfPairs(line.substr(2, line.size() - 4));
    return static_cast<std::uint8_t>(~sum) == HexByte(line.data() + line.size() - 2);
}

} // namespace zelmor

#pragma once

#include "romtools/TextImageReader.h"

namespace zelmor {

// Reads a Motorola S-record image. Types S1, S2 and S3 carry data at 16-, 24- and 32-bit
// addresses; every other type is passed over. A line's length must be 4 + 2 × its byte count,
// and the count must cover the address and the checksum; the checksum is the complement of the
// 8-bit sum of the bytes from the count up to it.
class CSRecordReader : public CTextImageReader {
public:
    CSRecordReader() = default;

protected:
    [[nodiscard]] ImageLine Decode(std::string_view line) const override;
    [[nodiscard]] bool ChecksumMatches(std::string_view line) const override;
};

} // namespace zelmor

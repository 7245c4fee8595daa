#pragma once

#include "romtools/TextImageReader.h"

namespace zelmor {

// Reads an Intel HEX image. Types 00 and 51 carry data at their 16-bit address plus the
// extended base; 02 and 04 set that base (segment × 16, linear × 65536); 01 ends the data, and
// so does a data record without bytes. A line's length must be 11 + 2 × its byte count; the
// checksum is the two's complement of the 8-bit sum of the bytes from the count up to it.
class CIntelHexReader : public CTextImageReader {
public:
    CIntelHexReader() = default;

protected:
    [[nodiscard]] ImageLine Decode(std::string_view line) const override;
    [[nodiscard]] bool ChecksumMatches(std::string_view line) const override;
    void UseBase(std::uint32_t base) override { m_extendedBase = base; }
    [[nodiscard]] std::uint32_t CurrentBase() const override { return m_extendedBase; }

private:
    std::uint32_t m_extendedBase = 0; // 0 whenever a file is opened
};

} // namespace zelmor

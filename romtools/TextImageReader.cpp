#include "romtools/TextImageReader.h"

#include "platform/files/FileAccess.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

namespace zelmor {
namespace {

// Sources run to tens of megabytes; one table look-up per digit keeps decoding cheap.
constexpr std::array<std::uint8_t, 256> MakeHexTable() {
    std::array<std::uint8_t, 256> table{};
    for (int c = '0'; c <= '9'; ++c) {
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    }
    for (int c = 'A'; c <= 'F'; ++c) {
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
        table[static_cast<std::size_t>(c - 'A' + 'a')] = static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kHexTable = MakeHexTable();

inline std::uint8_t Nibble(char c) {
    return kHexTable[static_cast<unsigned char>(c)];
}

} // namespace

int CTextImageReader::HexValue(char c) {
    return Nibble(c);
}

std::uint8_t CTextImageReader::HexByte(const char* digits) {
    return static_cast<std::uint8_t>((Nibble(digits[0]) << 4) | Nibble(digits[1]));
}

std::uint8_t CTextImageReader::SumOfPairs(std::string_view digits) {
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        sum += HexByte(digits.data() + i);
    }
    return static_cast<std::uint8_t>(sum);
}

int CTextImageReader::Open(const std::string& path, bool verifyChecksums) {
    if (m_isOpen) {
        m_lastError = EBUSY;
        return -1;
    }
    // The text is held whole; an image text of more than 1 GiB is none this tool reads.
    constexpr std::uint64_t kMaxTextBytes = std::uint64_t{1} << 30;
    m_lastError = ReadWholeFile(path, m_text, kMaxTextBytes);
    if (m_lastError != 0) {
        return -1;
    }
    m_next = 0;
    m_line = {};
    m_haveLine = false;
    m_linePos = 0;
    m_lowestAddress = 0;
    m_isOpen = true;
    UseBase(0);
    if (verifyChecksums && !ChecksumTest()) {
        return -2;
    }
    if (!LowestAddressScan()) {
        return -3;
    }
    m_next = 0;
    return 0;
}

int CTextImageReader::Close() {
    if (!m_isOpen) {
        return 0;
    }
    m_isOpen = false;
    m_haveLine = false;
    m_line = {};
    m_next = 0;
    std::string().swap(m_text);
    return 1;
}

bool CTextImageReader::NextLine(std::string_view& line) {
    if (m_next >= m_text.size()) {
        return false;
    }
    const char* begin = m_text.data() + m_next;
    const std::size_t left = m_text.size() - m_next;
    const void* lf = std::memchr(begin, '\n', left);
    std::size_t length =
        lf == nullptr ? left : static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
    m_next += lf == nullptr ? length : length + 1;
    // A file written with CR LF line ends reads as one written with LF.
    if (lf != nullptr && length > 0 && begin[length - 1] == '\r') {
        --length;
    }
    line = std::string_view(begin, length);
    return true;
}

bool CTextImageReader::ChecksumTest() {
    // The test covers the lines the scan reads: up to an end record, which ends the data.
    m_next = 0;
    std::string_view line;
    while (NextLine(line)) {
        const ImageLine record = Decode(line);
        if (record.kind == ImageLine::Kind::Foreign || record.kind == ImageLine::Kind::Malformed ||
            !ChecksumMatches(line)) {
            return false;
        }
        if (record.kind == ImageLine::Kind::End || record.kind == ImageLine::Kind::EmptyData) {
            break;
        }
    }
    m_next = 0;
    return true;
}

bool CTextImageReader::LowestAddressScan() {
    m_next = 0;
    std::uint32_t base = 0;
    std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
    std::string_view line;
    while (NextLine(line)) {
        const ImageLine record = Decode(line);
        switch (record.kind) {
        case ImageLine::Kind::Foreign:
        case ImageLine::Kind::Malformed:
            return false;
        case ImageLine::Kind::ExtendedBase:
            base = record.address;
            break;
        case ImageLine::Kind::Data:
            // A record without data bytes places nothing, so it says nothing about the image.
            if (record.dataBytes > 0) {
                lowest = std::min(lowest, std::uint64_t{record.address} + base);
            }
            break;
        case ImageLine::Kind::End:
        case ImageLine::Kind::EmptyData:
            m_next = m_text.size();
            break;
        case ImageLine::Kind::Skip:
            break;
        }
    }
    // The sum of a 16-bit address and a base never passes 32 bits, so a found address fits.
    m_lowestAddress = lowest == std::numeric_limits<std::uint64_t>::max()
                          ? 0
                          : static_cast<std::uint32_t>(lowest);
    return true;
}

int CTextImageReader::ReadChunk(std::uint8_t* buffer, int capacity, std::uint64_t* startAddress) {
    if (!m_isOpen || capacity <= 0) {
        return 0;
    }
    int count = 0;
    for (;;) {
        if (!m_haveLine) {
            if (!NextLine(m_line)) {
                return count;
            }
            m_haveLine = true;
            m_linePos = 0;
        }
        const ImageLine record = Decode(m_line);
        switch (record.kind) {
        case ImageLine::Kind::Skip:
            m_haveLine = false;
            continue;
        case ImageLine::Kind::ExtendedBase:
            UseBase(record.address);
            m_haveLine = false;
            continue;
        case ImageLine::Kind::End:
            // Data after an end record is still delivered, by the following calls. An end record
            // met before any byte of this call only ends a run that was already returned:
            // returning 0 here would end the delivery instead, so data after it would be lost or
            // kept depending on where the buffer sizes happened to cut the data before it.
            m_haveLine = false;
            if (count == 0) {
                continue;
            }
            return count;
        case ImageLine::Kind::EmptyData:
        case ImageLine::Kind::Foreign:
        case ImageLine::Kind::Malformed:
            // The line is kept, so every later call stops here too: the data has ended. Lines
            // after an end record were not part of the scan and may be anything.
            return count;
        case ImageLine::Kind::Data:
            break;
        }
        const std::uint64_t at =
            std::uint64_t{record.address} + CurrentBase() + static_cast<unsigned>(m_linePos / 2);
        if (count == 0) {
            *startAddress = at;
        } else if (at != *startAddress + static_cast<unsigned>(count)) {
            return count; // the line starts a new run at the next call
        }
        const int left = record.dataBytes - m_linePos / 2;
        const int take = std::min(left, capacity - count);
        const char* digits = m_line.data() + record.dataOffset + m_linePos;
        for (int i = 0; i < take; ++i) {
            buffer[count + i] = HexByte(digits + 2 * i);
        }
        m_linePos += 2 * take;
        count += take;
        if (count == capacity) {
            return count; // the next call goes on in the middle of the line
        }
        m_haveLine = false;
    }
}

} // namespace zelmor

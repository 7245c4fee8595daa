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
constexpr std::uint8_t kNotHex = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeHexTable() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kNotHex);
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

// Lines are checked for hex digits before their fields are read, so a stray character counts 0
// only where no line reaches.
inline std::uint8_t Nibble(char c) {
    const std::uint8_t value = kHexTable[static_cast<unsigned char>(c)];
    return value == kNotHex ? 0 : value;
}

} // namespace

int CTextImageReader::HexValue(char c) {
    return Nibble(c);
}

bool CTextImageReader::AllHexDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return kHexTable[static_cast<unsigned char>(c)] != kNotHex; });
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
    m_badLine = 0;
    m_isOpen = true;
    UseBase(0);
    // The lines are judged first and the same way with or without the checksum test: the test
    // decides only whether the checksums are looked at.
    if (!LowestAddressScan()) {
        return -3;
    }
    if (verifyChecksums && !ChecksumTest()) {
        return -2;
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
    // The scan has found every line up to the end of the data in the format, and only empty
    // lines after it.
    m_next = 0;
    std::string_view line;
    std::uint64_t number = 0;
    while (NextLine(line)) {
        ++number;
        const ImageLine record = Decode(line);
        if (!ChecksumMatches(line)) {
            m_badLine = number;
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
    std::uint64_t number = 0;
    bool ended = false;
    while (NextLine(line)) {
        ++number;
        if (ended) {
            // Data after the end would be read by no one who trusts the end record, and by
            // some tools that do not: such a file says two things, so it is refused.
            if (!line.empty()) {
                m_badLine = number;
                return false;
            }
            continue;
        }
        const ImageLine record = Decode(line);
        switch (record.kind) {
        case ImageLine::Kind::Foreign:
        case ImageLine::Kind::Malformed:
            m_badLine = number;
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
            ended = true;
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
        case ImageLine::Kind::EmptyData:
        case ImageLine::Kind::Foreign:
        case ImageLine::Kind::Malformed:
            // The line is kept, so every later call stops here too: the data has ended (the scan
            // let only empty lines follow an end, and nothing else that is not in the format).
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

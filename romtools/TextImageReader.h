#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelmor {

// What one line of a text image says, as its format reads it.
struct ImageLine {
    enum class Kind {
        Data,         // data bytes at an address
        Skip,         // a record that carries nothing for the image
        ExtendedBase, // sets the base that later data addresses are counted from
        End,          // the end record: ends the data; only empty lines may follow it
        EmptyData,    // a data record without bytes: ends the data as an end record does
        Foreign,      // does not begin with the format's start character (or is empty)
        Malformed,    // a character that is no hex digit, a length that disagrees with its byte
                      // count, or too short for its fields
    };
    Kind kind = Kind::Skip;
    std::uint32_t address = 0;  // Data: the address field; ExtendedBase: the new base
    std::size_t dataOffset = 0; // Data: index of the first data digit in the line
    int dataBytes = 0;          // Data: number of data bytes
};

// The shared part of the S-record and Intel HEX readers: the whole source is read at Open into
// memory and cut into lines (LF ends a line, a CR before it is dropped), hex digit pairs are
// decoded through a table, and lines are joined into runs of consecutive addresses. A format
// class adds only its own line grammar and checksum rule.
//
// Addresses are counted without wrapping: a run's start is reported in 64 bits, so a line whose
// data passes 0xFFFFFFFF shows it and the caller can refuse it.
class CTextImageReader {
public:
    virtual ~CTextImageReader() = default;

    // 0 on success; -1 when the reader is already open or the file cannot be opened or read;
    // -3 when a line does not belong to the format or follows the end of the data; -2 when
    // `verifyChecksums` is set, every line belongs to the format and one fails the checksum
    // test. Which lines are read never depends on `verifyChecksums`. After -2 or -3 the reader
    // stays open until Close and badLine() names the line.
    [[nodiscard]] int Open(const std::string& path, bool verifyChecksums);
    // Fills `buffer` with up to `capacity` bytes of consecutive addresses and stores the address
    // of the first through `startAddress`. Returns the number of bytes; 0 when there is no more
    // data (or the reader is not open).
    [[nodiscard]] int ReadChunk(std::uint8_t* buffer, int capacity, std::uint64_t* startAddress);
    // 1 when the reader was open and is now closed, 0 when it was not open.
    int Close();

    // The lowest data address of the file; valid after a successful Open.
    [[nodiscard]] std::uint32_t lowestAddress() const { return m_lowestAddress; }
    [[nodiscard]] bool isOpen() const { return m_isOpen; }
    // How far the source has been read, in bytes of the file (0 when not open), and its length.
    [[nodiscard]] std::uint64_t position() const { return m_isOpen ? m_next : 0; }
    [[nodiscard]] std::uint64_t length() const { return m_text.size(); }
    // The line (1 for the first) behind the last -2 or -3 of Open, 0 when there was none.
    [[nodiscard]] std::uint64_t badLine() const { return m_badLine; }
    // The system error number (errno) behind the last -1 of Open, 0 when there was none.
    [[nodiscard]] int lastError() const { return m_lastError; }

    // The value of a hex digit; any other character counts 0.
    [[nodiscard]] static int HexValue(char c);
    // Whether every character of `text` is a hex digit (either case).
    [[nodiscard]] static bool AllHexDigits(std::string_view text);
    // The byte of the two hex digits at `digits`, the first the high half.
    [[nodiscard]] static std::uint8_t HexByte(const char* digits);
    // The 8-bit sum of the byte pairs in `digits` (an even number of characters).
    [[nodiscard]] static std::uint8_t SumOfPairs(std::string_view digits);

protected:
    CTextImageReader() = default;

    [[nodiscard]] virtual ImageLine Decode(std::string_view line) const = 0;
    // True when the line's stored checksum matches its bytes; called only for lines that
    // Decode did not judge Foreign or Malformed.
    [[nodiscard]] virtual bool ChecksumMatches(std::string_view line) const = 0;
    // The delivery's own base for data addresses: set at every Open and by ExtendedBase lines.
    virtual void UseBase(std::uint32_t /*base*/) {}
    [[nodiscard]] virtual std::uint32_t CurrentBase() const { return 0; }

private:
    bool NextLine(std::string_view& line);
    [[nodiscard]] bool ChecksumTest();
    [[nodiscard]] bool LowestAddressScan();

    std::string m_text;      // the whole source
    std::size_t m_next = 0;  // offset of the next line in m_text
    std::string_view m_line; // the line being delivered, valid while m_haveLine
    bool m_haveLine = false;
    int m_linePos = 0; // data hex digits of m_line delivered already
    std::uint32_t m_lowestAddress = 0;
    bool m_isOpen = false;
    int m_lastError = 0;
    std::uint64_t m_badLine = 0;
};

} // namespace zelmor

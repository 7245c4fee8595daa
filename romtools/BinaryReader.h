#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelmor {

// Reads a raw binary image: each byte's address is its offset in the file, so the image is one
// run from offset 0. The file is read in large pieces as it is delivered.
class CBinaryReader {
public:
    CBinaryReader() = default;
    ~CBinaryReader();
    CBinaryReader(const CBinaryReader&) = delete;
    CBinaryReader& operator=(const CBinaryReader&) = delete;

    // 0 on success; -1 when the reader is already open or the file cannot be opened.
    [[nodiscard]] int Open(const std::string& path);
    // Stores the offset of the next byte through `startAddress` and fills `buffer` with up to
    // `capacity` bytes from there. Returns the number of bytes, 0 at the end of the file (or
    // when not open), -1 when the file cannot be read.
    [[nodiscard]] int ReadChunk(std::uint8_t* buffer, int capacity, std::uint64_t* startAddress);
    // 1 when the reader was open and is now closed, 0 when it was not open.
    int Close();

    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    // Offset of the next byte to deliver (0 when not open), and the file's length at Open.
    [[nodiscard]] std::uint64_t position() const { return isOpen() ? m_offset : 0; }
    [[nodiscard]] std::uint64_t length() const { return m_length; }
    // The system error number (errno) behind the last -1, 0 when there was none.
    [[nodiscard]] int lastError() const { return m_lastError; }

private:
    int m_fd = -1;
    std::uint64_t m_offset = 0;
    std::uint64_t m_length = 0;
    std::vector<std::uint8_t> m_buffer; // bytes read ahead of the delivery
    std::size_t m_bufferPos = 0;
    std::size_t m_bufferEnd = 0;
    int m_lastError = 0;
};

} // namespace zelmor

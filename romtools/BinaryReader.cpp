#include "romtools/BinaryReader.h"

#include "platform/files/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmor {
namespace {

constexpr std::uint64_t kReadAhead = 256 * 1024;
constexpr std::uint64_t kSmallestReadAhead = 4096;

} // namespace

CBinaryReader::~CBinaryReader() {
    Close();
}

int CBinaryReader::Open(const std::string& path) {
    if (m_fd >= 0) {
        m_lastError = EBUSY;
        return -1;
    }
    // A device or FIFO would never end (or never open): only a regular file is a source, and
    // no larger than the 32-bit address space it is placed in.
    constexpr std::uint64_t kMaxImageBytes = std::uint64_t{1} << 32;
    if (const int error = OpenInputFile(path, kMaxImageBytes, m_fd); error != 0) {
        m_lastError = error;
        return -1;
    }
    m_lastError = 0;
    struct stat st {};
    m_length = ::fstat(m_fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    m_offset = 0;
    // A small file needs no large buffer: opening many of them (a batch, or a fuzzer's run)
    // stays cheap. A file that grows after the open is still read whole, in more pieces.
    m_buffer.resize(static_cast<std::size_t>(
        std::clamp<std::uint64_t>(m_length + 1, kSmallestReadAhead, kReadAhead)));
    m_bufferPos = 0;
    m_bufferEnd = 0;
    return 0;
}

int CBinaryReader::ReadChunk(std::uint8_t* buffer, int capacity, std::uint64_t* startAddress) {
    if (m_fd < 0 || capacity <= 0) {
        return 0;
    }
    *startAddress = m_offset;
    int count = 0;
    while (count < capacity) {
        if (m_bufferPos == m_bufferEnd) {
            const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                m_lastError = errno;
                return -1;
            }
            if (n == 0) {
                break;
            }
            m_bufferPos = 0;
            m_bufferEnd = static_cast<std::size_t>(n);
        }
        const std::size_t take =
            std::min(m_bufferEnd - m_bufferPos, static_cast<std::size_t>(capacity - count));
        std::memcpy(buffer + count, m_buffer.data() + m_bufferPos, take);
        m_bufferPos += take;
        count += static_cast<int>(take);
    }
    m_offset += static_cast<unsigned>(count);
    return count;
}

int CBinaryReader::Close() {
    if (m_fd < 0) {
        return 0;
    }
    ::close(m_fd);
    m_fd = -1;
    m_offset = 0;
    std::vector<std::uint8_t>().swap(m_buffer);
    return 1;
}

} // namespace zelmor

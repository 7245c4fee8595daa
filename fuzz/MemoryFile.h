#pragma once

#include "fuzz/Require.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace zelmor::fuzz {

// A file in memory with a path that open() accepts, for readers that take a path: each input
// replaces its bytes, so a run touches no disk and leaves nothing behind.
class MemoryFile {
public:
    MemoryFile() : m_fd(::memfd_create("zelmor-fuzz", MFD_CLOEXEC)) {
        Require(m_fd >= 0, "memfd_create works");
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~MemoryFile() { ::close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Makes the file hold exactly `size` bytes from `data`.
    void Fill(const std::uint8_t* data, std::size_t size) {
        Require(::ftruncate(m_fd, 0) == 0, "the memory file can be emptied");
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
            Require(n > 0, "the memory file takes the input");
            done += static_cast<std::size_t>(n);
        }
    }

    [[nodiscard]] const std::string& Path() const { return m_path; }

private:
    int m_fd;
    std::string m_path;
};

} // namespace zelmor::fuzz

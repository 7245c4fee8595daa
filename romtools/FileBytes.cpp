#include "romtools/FileBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmor {

int ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // Read until the end rather than trusting the size: a file that grows meanwhile, or one
    // that reports no size, is still read whole. The first piece is the reported size and one
    // byte more, so a file read at its size takes one allocation and two reads.
    constexpr std::size_t kPiece = 1 << 20;
    std::size_t firstPiece = kPiece;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        firstPiece = static_cast<std::size_t>(st.st_size) + 1;
    }
    std::size_t used = 0;
    int result = 0;
    for (;;) {
        if (bytes.size() == used) {
            bytes.resize(used + (used == 0 ? firstPiece : kPiece));
        }
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(result == 0 ? used : 0);
    return result;
}

} // namespace zelmor

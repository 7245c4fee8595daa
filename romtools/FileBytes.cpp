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
    // that reports no size, is still read whole.
    constexpr std::size_t kPiece = 1 << 20;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.reserve(static_cast<std::size_t>(st.st_size) + kPiece);
    }
    std::size_t used = 0;
    int result = 0;
    for (;;) {
        if (bytes.size() < used + kPiece) {
            bytes.resize(used + kPiece);
        }
        const ssize_t n = ::read(fd, bytes.data() + used, kPiece);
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

/*
 * File helpers that report each failure as one int, either a system errno or one of the program's
 * refusal numbers; FileErrorText puts both into words. OpenInputFile opens and vets a file, and
 * ReadWholeFile builds on it to load a file into a string. SameFile compares two paths by device
 * and inode.
 */
#include "romtools/FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmor {

std::string FileErrorText(int errorNumber) {
    switch (errorNumber) {
    case kErrorNotRegular:
        return "not a regular file";
    case kErrorTooLarge:
        return "too large";
    case kErrorSameAsInput:
        return "the same file as the input";
    case kErrorInterrupted:
        return "interrupted";
    case kErrorPartialRecord:
        return "not a whole number of 128-byte records";
    // Any other number, including every errno, gets the system's text.
    default:
        return std::strerror(errorNumber);
    }
}

int OpenInputFile(const std::string& path, std::uint64_t maxBytes, int& fd) {
    // O_NONBLOCK keeps the open from waiting on a FIFO or device; the kind of file is checked only
    // afterwards.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return errno;
    }
    struct stat st {};
    int error = 0;
    // The checks use the open descriptor, so they judge the very file that was opened.
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = kErrorNotRegular;
    } else if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        error = kErrorTooLarge;
    }
    if (error != 0) {
        ::close(fd);
        fd = -1;
    }
    return error;
}

int ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t maxBytes,
                  const std::atomic<bool>* stop) {
    bytes.clear();
    int fd = -1;
    if (const int error = OpenInputFile(path, maxBytes, fd); error != 0) {
        return error;
    }
    // Read until the end rather than trusting the size: a file that grows meanwhile is still
    // read whole, up to the bound. The first piece is the reported size and one byte more, so
    // a file read at its size takes one allocation and two reads.
    constexpr std::size_t kPiece = 1 << 20;
    struct stat st {};
    const std::size_t firstPiece =
        ::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) + 1 : kPiece;
    std::size_t used = 0;
    int result = 0;
    for (;;) {
        if (stop != nullptr && stop->load()) {
            result = kErrorInterrupted;
            break;
        }
        if (bytes.size() == used) {
            bytes.resize(used + (used == 0 ? firstPiece : kPiece));
        }
        const std::size_t room = std::min(bytes.size() - used, kPiece);
        const ssize_t n = ::read(fd, bytes.data() + used, room);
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
        // This catches a file that grew past the bound after the open check.
        if (used > maxBytes) {
            result = kErrorTooLarge;
            break;
        }
    }
    ::close(fd);
    // On failure the partial bytes are dropped and their memory is released.
    bytes.resize(result == 0 ? used : 0);
    if (result != 0) {
        bytes.shrink_to_fit();
    }
    return result;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace zelmor

/*
 * Writes the whole buffer to a temporary file beside the target, made unique by mkstemp, then
 * renames it over the target; on any failure the temporary file is unlinked and the target stays
 * as it was.
 */
#include "sim/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmor::sim {

bool WriteFileAtomically(const std::string& path, std::span<const char> bytes) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    while (ok && !bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A write interrupted by a signal is retried; a short write moves the span past the bytes
        // written and loops.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        ok = written > 0;
        if (ok) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
    }
    // mkstemp creates the file for its owner only; the result is an ordinary data file.
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace zelmor::sim

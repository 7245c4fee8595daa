#include "romtools/PendingFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmor {
namespace {

constexpr std::size_t kFlushSize = 256 * 1024;

} // namespace

PendingFile::~PendingFile() {
    Abandon();
}

bool PendingFile::Create(const std::string& path, const std::string& input) {
    Abandon();
    m_errorNumber = 0;
    m_path = path;
    if (path.empty()) {
        return Fail(ENOENT);
    }
    // A link to the real output stays a link: the new file replaces the file it points at.
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
        m_path = std::filesystem::weakly_canonical(path, error).string();
        if (error) {
            return Fail(error.value());
        }
    }
    if (!input.empty() && SameFile(input, m_path)) {
        return Fail(kErrorSameAsInput);
    }
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0) {
        // A rename over a device or FIFO would put a plain file in its place.
        if (!S_ISREG(st.st_mode)) {
            return Fail(S_ISDIR(st.st_mode) ? EISDIR : kErrorNotRegular);
        }
        mode = st.st_mode & 07777; // a replaced file keeps its permissions
    }
    const std::filesystem::path target(m_path);
    m_temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkostemp creates exclusively: a name planted in between is never opened or followed.
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0) {
        const int cause = errno;
        m_temporary.clear();
        return Fail(cause);
    }
    if (::fchmod(m_fd, mode) != 0) {
        return Fail(errno);
    }
    m_pending.reserve(kFlushSize);
    return true;
}

bool PendingFile::Write(const void* data, std::size_t size) {
    if (m_fd < 0) {
        return Fail(EBADF);
    }
    const char* bytes = static_cast<const char*>(data);
    m_pending.insert(m_pending.end(), bytes, bytes + size);
    return m_pending.size() < kFlushSize || Flush();
}

bool PendingFile::Flush() {
    std::size_t done = 0;
    while (done < m_pending.size()) {
        const ssize_t n = ::write(m_fd, m_pending.data() + done, m_pending.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    m_pending.clear();
    return true;
}

bool PendingFile::Commit() {
    if (m_fd < 0) {
        return Fail(EBADF);
    }
    if (!Flush()) {
        return false;
    }
    // Flushed before the rename, so that after a crash the name shows the old file or the
    // whole new one.
    if (::fsync(m_fd) != 0) {
        return Fail(errno);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        return Fail(errno);
    }
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        return Fail(errno);
    }
    m_temporary.clear();
    return true;
}

void PendingFile::Abandon() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    m_pending.clear();
}

bool PendingFile::Fail(int errorNumber) {
    m_errorNumber = errorNumber == 0 ? EIO : errorNumber;
    Abandon();
    return false;
}

} // namespace zelmor

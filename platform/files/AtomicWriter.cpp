#include "platform/files/AtomicWriter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmor {
namespace {

constexpr std::size_t kFlushSize = 256 * 1024;

// The new files not yet renamed or removed, for a program that ends without unwinding.
struct Unfinished {
    std::mutex lock;
    std::set<std::string> paths;
};

Unfinished& UnfinishedFiles() {
    static Unfinished unfinished;
    return unfinished;
}

void Track(const std::string& path, bool open) {
    Unfinished& unfinished = UnfinishedFiles();
    std::lock_guard guard(unfinished.lock);
    if (open) {
        unfinished.paths.insert(path);
    } else {
        unfinished.paths.erase(path);
    }
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new file of a fresh name beside `target`. O_EXCL makes the create fail rather than
// open whatever stands under the name, a planted link included; the mode lets the umask apply
// as it would to any new file of the user's. Returns the descriptor or -1 with errno set.
int CreateBeside(const std::string& target, std::string& temporary,
                 const AtomicWriter::NameDraw& draw) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string stem = FolderOf(target) + "/." + NameOf(target) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[20];
        std::snprintf(
            suffix, sizeof suffix, "%012llx",
            static_cast<unsigned long long>((draw ? draw() : random()) & 0xFFFFFFFFFFFFull));
        temporary = stem + suffix;
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0) {
                temporary.clear();
            } else {
                Track(temporary, true);
            }
            return fd;
        }
    }
    temporary.clear();
    errno = EEXIST;
    return -1;
}

} // namespace

void RemoveUnfinishedFiles() {
    Unfinished& unfinished = UnfinishedFiles();
    std::lock_guard guard(unfinished.lock);
    for (const std::string& path : unfinished.paths) {
        ::unlink(path.c_str());
    }
    unfinished.paths.clear();
}

int ResolveLinks(const std::string& path, std::string& target) {
    namespace fs = std::filesystem;
    constexpr int kMaxLinks = 40; // as the kernel allows, so a loop of links ends
    fs::path current = path;
    for (int links = 0; links < kMaxLinks; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) {
            target = current.string();
            return 0;
        }
        const fs::path next = fs::read_symlink(current, error);
        if (error) {
            return error.value();
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return ELOOP;
}

AtomicWriter::~AtomicWriter() {
    Abandon();
}

bool AtomicWriter::Create(const std::string& path, const std::vector<std::string>& inputs) {
    Abandon();
    m_failure = FileFailure{path, 0};
    m_path = path;
    m_target.clear();
    if (path.empty()) {
        return Fail(kErrorEmptyName);
    }
    if (const int error = ResolveLinks(path, m_target); error != 0) {
        return Fail(error);
    }
    mode_t mode = 0;
    bool exists = false;
    struct stat st {};
    if (::stat(m_target.c_str(), &st) == 0) {
        // A rename over a device or FIFO would put a plain file in its place; writing into one
        // could wait for ever or reach another machine.
        if (!S_ISREG(st.st_mode)) {
            return Fail(S_ISDIR(st.st_mode) ? EISDIR : kErrorNotRegular);
        }
        exists = true;
        mode = st.st_mode & 07777; // a replaced file keeps its permissions
    } else if (errno != ENOENT) {
        return Fail(errno);
    }
    for (const std::string& input : inputs) {
        if (exists && SameFile(input, m_target)) {
            return Fail(kErrorSameAsInput);
        }
    }
    m_fd = CreateBeside(m_target, m_temporary, m_nameDraw);
    if (m_fd < 0) {
        return Fail(errno);
    }
    if (exists && ::fchmod(m_fd, mode) != 0) {
        return Fail(errno);
    }
    m_pending.reserve(kFlushSize);
    Reached(Step::Created);
    return true;
}

bool AtomicWriter::Write(const void* data, std::size_t size) {
    if (m_fd < 0) {
        return Fail(m_failure.error != 0 ? m_failure.error : EBADF);
    }
    const char* bytes = static_cast<const char*>(data);
    m_pending.insert(m_pending.end(), bytes, bytes + size);
    return m_pending.size() < kFlushSize || Flush();
}

bool AtomicWriter::Flush() {
    if (m_fd < 0) {
        return Fail(m_failure.error != 0 ? m_failure.error : EBADF);
    }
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

bool AtomicWriter::Commit() {
    if (!Flush()) {
        return false;
    }
    // On the disk before the rename, so that after a crash the name shows the old file or the
    // whole new one.
    if (::fsync(m_fd) != 0) {
        return Fail(errno);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        return Fail(errno);
    }
    Reached(Step::Written);
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        return Fail(errno);
    }
    Track(m_temporary, false);
    m_temporary.clear();
    // The rename itself is on the disk only once the folder is.
    const int folder = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        const bool synced = ::fsync(folder) == 0 || errno == EINVAL;
        const int cause = errno;
        ::close(folder);
        if (!synced) {
            return Fail(cause);
        }
    }
    Reached(Step::Replaced);
    return true;
}

void AtomicWriter::Abandon() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        Track(m_temporary, false);
        m_temporary.clear();
    }
    m_pending.clear();
}

bool AtomicWriter::Fail(int errorNumber) {
    m_failure = FileFailure{m_path, errorNumber == 0 ? EIO : errorNumber};
    Abandon();
    return false;
}

void AtomicWriter::Reached(Step step) const {
    if (m_hook) {
        m_hook(step);
    }
}

FileFailure WriteFileAtomically(const std::string& path, std::string_view bytes,
                                const std::vector<std::string>& inputs) {
    AtomicWriter writer;
    if (writer.Create(path, inputs) && writer.Write(bytes) && writer.Commit()) {
        return {};
    }
    return writer.Failure();
}

} // namespace zelmor

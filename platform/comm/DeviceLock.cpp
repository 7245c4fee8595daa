#include "platform/comm/DeviceLock.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zelmor::comm {
namespace {

constexpr const char* kProc = "/proc";
// Unix 98 pseudo-terminal slaves: majors 136 to 143, 256 minors each.
constexpr unsigned kFirstPtsMajor = 136;
constexpr unsigned kLastPtsMajor = 143;
constexpr unsigned kPtsPerMajor = 256;
// Room for "%10d\n" and a little more, so that a longer file is seen as not ours.
constexpr std::size_t kLockFileBytes = 32;
// A stale lock may be replaced by another program between our removal and our link; a few
// rounds settle that, and more would mean a lock file that keeps coming back.
constexpr int kTakeRounds = 3;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// A decimal number of at least `smallest`, blanks and a line end around it allowed.
std::optional<int> ParseNumber(std::string_view text, int smallest = 1) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < smallest) {
        return std::nullopt;
    }
    return value;
}

// Whether an error means this process could not look, rather than that there was nothing to see.
bool CannotLook(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

// Up to `limit` bytes of a small file; nothing when it cannot be read (`lookError`, when given,
// then holds the error of an open that failed for want of descriptors or memory).
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit,
                                         int* lookError = nullptr) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (lookError != nullptr && CannotLook(errno)) {
            *lookError = errno;
        }
        return std::nullopt;
    }
    std::string text(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, text.data() + got, limit - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    return text;
}

// The pseudo-terminal number of a slave device, or nothing for any other device.
std::optional<unsigned> PtsIndex(dev_t device) {
    const unsigned deviceMajor = major(device);
    if (deviceMajor < kFirstPtsMajor || deviceMajor > kLastPtsMajor) {
        return std::nullopt;
    }
    return (deviceMajor - kFirstPtsMajor) * kPtsPerMajor + minor(device);
}

// The pseudo-terminal that a master descriptor of a process serves, from the kernel's
// description of the descriptor (opening the master again would make a new terminal).
std::optional<unsigned> MasterIndex(const std::string& processDir, const char* fd, int& lookError) {
    const std::optional<std::string> info =
        ReadSmallFile(processDir + "/fdinfo/" + fd, 4096, &lookError);
    if (!info) {
        return std::nullopt;
    }
    constexpr std::string_view kKey = "tty-index:";
    const std::size_t at = info->find(kKey);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t end = info->find('\n', at);
    const std::size_t from = at + kKey.size();
    const std::optional<int> index = ParseNumber(
        std::string_view(*info).substr(from, end == std::string::npos ? end : end - from), 0);
    if (!index) {
        return std::nullopt;
    }
    return static_cast<unsigned>(*index);
}

bool IsMasterLink(const std::string& target) {
    return target == "/dev/ptmx" || target.ends_with("/ptmx");
}

std::string Printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return text;
}

// The process a lock file names, when it still runs (or runs under another user, whom a
// signal may not reach).
bool ProcessRuns(int pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

std::string UucpLockFolder(const profile::EnvironmentLookup& environment) {
    if (environment) {
        const std::optional<std::string> given = environment("ZELMOR_LOCK_DIR");
        if (given && given->starts_with('/')) {
            return *given;
        }
    }
    return "/run/lock";
}

DeviceLocking SystemDeviceLocking() {
    return DeviceLocking{UucpLockFolder(profile::ProcessEnvironment())};
}

std::string ProcessName(int pid) {
    const std::optional<std::string> name =
        ReadSmallFile(std::string(kProc) + "/" + std::to_string(pid) + "/comm", 64);
    if (!name) {
        return {};
    }
    std::string text = *name;
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return Printable(text);
}

std::vector<DeviceHolder> FindDeviceHolders(const std::string& devicePath, int ownPid,
                                            int* lookError) {
    std::vector<DeviceHolder> holders;
    int error = 0;
    // A search that could not look at every process has not found who holds the device: with no
    // descriptor left, the far end of a pseudo-terminal would pass for a holder.
    const auto finish = [&]() {
        if (lookError != nullptr) {
            *lookError = error;
        }
        return error == 0 ? holders : std::vector<DeviceHolder>{};
    };
    struct stat device {};
    if (devicePath.empty() || ::stat(devicePath.c_str(), &device) != 0 ||
        !S_ISCHR(device.st_mode)) {
        return holders;
    }
    const std::optional<unsigned> pts = PtsIndex(device.st_rdev);
    const DirHandle proc(::opendir(kProc));
    if (!proc) {
        error = errno;
        return finish();
    }
    while (const dirent* process = ::readdir(proc.get())) {
        const std::optional<int> pid = ParseNumber(process->d_name);
        if (!pid || *pid == ownPid) {
            continue;
        }
        const std::string processDir = std::string(kProc) + "/" + process->d_name;
        const DirHandle fds(::opendir((processDir + "/fd").c_str()));
        if (!fds) {
            if (CannotLook(errno)) {
                error = errno;
                return finish();
            }
            continue; // gone, or another user's
        }
        bool holds = false;
        bool farEnd = false;
        while (const dirent* fd = ::readdir(fds.get())) {
            if (fd->d_name[0] == '.') {
                continue;
            }
            const std::string link = processDir + "/fd/" + fd->d_name;
            struct stat target {};
            if (::stat(link.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) {
                continue;
            }
            if (target.st_rdev == device.st_rdev) {
                holds = true;
                continue;
            }
            if (!pts) {
                continue;
            }
            std::array<char, 256> buffer{};
            const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
            if (length > 0 &&
                IsMasterLink(std::string(buffer.data(), static_cast<std::size_t>(length))) &&
                MasterIndex(processDir, fd->d_name, error) == pts) {
                farEnd = true;
            }
        }
        if (error != 0) {
            return finish();
        }
        if (holds && !farEnd) {
            holders.push_back({*pid, ProcessName(*pid)});
        }
    }
    return finish();
}

std::string UucpLockName(const std::string& devicePath) {
    char* resolved = ::realpath(devicePath.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string path = resolved;
    std::free(resolved);
    constexpr std::string_view kDev = "/dev/";
    if (path.starts_with(kDev)) {
        path.erase(0, kDev.size());
    } else {
        path.erase(0, 1);
    }
    for (char& c : path) {
        if (c == '/') {
            c = '_';
        }
    }
    return "LCK.." + path;
}

UucpLock::~UucpLock() {
    Release();
}

UucpLock::Result UucpLock::Take(const std::string& folder, const std::string& devicePath,
                                int ownPid, DeviceHolder& holder) {
    Release();
    holder = {};
    const std::string name = UucpLockName(devicePath);
    if (folder.empty() || name.empty()) {
        return Result::NoFolder;
    }
    m_path = folder + "/" + name;
    // The whole content first, under a name of our own, then linked to the lock's name: the
    // link either makes the complete lock or fails because one is there.
    std::array<char, kLockFileBytes> content{};
    const int length = std::snprintf(content.data(), content.size(), "%10d\n", ownPid);
    const std::string temporary = folder + "/LTMP." + std::to_string(ownPid) + "." + name;
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_path.clear();
        return Result::NoFolder;
    }
    const bool written = ::write(fd, content.data(), static_cast<std::size_t>(length)) == length;
    ::fchmod(fd, 0644); // readable by every other serial program, whatever the umask
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        m_path.clear();
        return Result::NoFolder;
    }
    Result result = Result::Held;
    for (int round = 0; round < kTakeRounds; ++round) {
        if (::link(temporary.c_str(), m_path.c_str()) == 0) {
            result = Result::Taken;
            break;
        }
        if (errno != EEXIST) {
            result = Result::NoFolder;
            break;
        }
        const std::optional<std::string> existing = ReadSmallFile(m_path, kLockFileBytes);
        if (!existing) {
            continue; // removed meanwhile: try again
        }
        const std::optional<int> pid = ParseNumber(*existing);
        if (pid && *pid != ownPid && !ProcessRuns(*pid)) {
            ::unlink(m_path.c_str()); // stale: its process is gone
            continue;
        }
        holder.pid = pid.value_or(0);
        holder.name = pid ? ProcessName(*pid) : std::string();
        result = Result::Held;
        break;
    }
    ::unlink(temporary.c_str());
    if (result == Result::Taken) {
        m_pid = ownPid;
        m_held = true;
    } else if (result == Result::NoFolder) {
        m_path.clear();
    }
    return result;
}

void UucpLock::Release() {
    if (m_held) {
        // Only our own lock goes: one that replaced ours (after someone judged it stale) stays.
        const std::optional<std::string> existing = ReadSmallFile(m_path, kLockFileBytes);
        if (existing && ParseNumber(*existing) == m_pid) {
            ::unlink(m_path.c_str());
        }
    }
    m_held = false;
    m_path.clear();
}

} // namespace zelmor::comm

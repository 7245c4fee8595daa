#include "sim/PtyHost.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zelmor::sim {

namespace {

using Clock = std::chrono::steady_clock;

// The printer stops reading while this much read input waits in the (paced) engine, so a fast
// sender feels the line's speed as a full buffer, as on a real port.
constexpr std::size_t kMaxInputBacklog = 1024;
// Output the tool does not read is dropped beyond this, so a line nobody reads cannot exhaust
// memory.
constexpr std::size_t kMaxPendingOutput = 1 << 20;
// How long a hang-up waits for the tool to read what was sent before the line closes.
constexpr std::chrono::seconds kHangupDrainLimit{2};

timespec ToTimespec(Clock::duration duration) {
    if (duration < Clock::duration::zero()) {
        duration = Clock::duration::zero();
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(duration - seconds);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

// The line settings the host has set on the slave side, which the master sees as its own.
std::optional<comm::LineFormat> HostLine(int master) {
    termios modes{};
    if (::tcgetattr(master, &modes) != 0) {
        return std::nullopt;
    }
    static constexpr std::pair<speed_t, std::uint32_t> kSpeeds[] = {
        {B110, 110},     {B300, 300},     {B600, 600},      {B1200, 1200},
        {B2400, 2400},   {B4800, 4800},   {B9600, 9600},    {B19200, 19200},
        {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    comm::LineFormat format;
    format.baud = 0;
    const speed_t speed = ::cfgetospeed(&modes);
    for (const auto& [code, bps] : kSpeeds) {
        if (code == speed) {
            format.baud = bps;
        }
    }
    switch (modes.c_cflag & CSIZE) {
    case CS7:
        format.dataBits = 7;
        break;
    case CS8:
        format.dataBits = 8;
        break;
    default:
        format.dataBits = (modes.c_cflag & CSIZE) == CS6 ? 6 : 5;
        break;
    }
    format.parity = (modes.c_cflag & PARENB) == 0   ? comm::LineFormat::Parity::None
                    : (modes.c_cflag & PARODD) != 0 ? comm::LineFormat::Parity::Odd
                                                    : comm::LineFormat::Parity::Even;
    format.stopBits = (modes.c_cflag & CSTOPB) != 0 ? 2 : 1;
    return format;
}

// `error`: the errno of the call that failed, taken right after it, before building the text
// (or anything else) can change it.
std::string Errno(std::string_view what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

} // namespace

PtyHost::PtyHost(PrinterEngine& engine, LogSink log) : m_engine(engine), m_log(std::move(log)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_stopRead = fds[0];
        m_stopWrite = fds[1];
    } else {
        m_stopPipeError = errno;
    }
}

PtyHost::~PtyHost() {
    CloseLine();
    if (m_stopRead >= 0) {
        ::close(m_stopRead);
    }
    if (m_stopWrite >= 0) {
        ::close(m_stopWrite);
    }
}

HostResult PtyHost::Open(const std::string& linkPath) {
    if (m_stopRead < 0) {
        m_log(Errno("no stop pipe", m_stopPipeError));
        return HostResult::OpenFailed;
    }
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        const int error = errno;
        m_log(Errno("no pseudo-terminal", error));
        CloseLine();
        return HostResult::OpenFailed;
    }
    char name[PATH_MAX];
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        const int error = errno;
        m_log(Errno("no pseudo-terminal name", error));
        CloseLine();
        return HostResult::OpenFailed;
    }
    m_devicePath = name;

    // Holding the slave open keeps the master readable while no tool has the device open.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios modes{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &modes) != 0) {
        const int error = errno;
        m_log(Errno("cannot open " + m_devicePath, error));
        CloseLine();
        return HostResult::OpenFailed;
    }
    ::cfmakeraw(&modes);
    ::cfsetspeed(&modes, B9600);
    modes.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(m_slave, TCSANOW, &modes) != 0 ||
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK) != 0) {
        const int error = errno;
        m_log(Errno("cannot set up " + m_devicePath, error));
        CloseLine();
        return HostResult::OpenFailed;
    }
    m_log("device " + m_devicePath);

    if (!linkPath.empty()) {
        struct stat existing {};
        if (::lstat(linkPath.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
            m_log("will not replace " + linkPath + ": it is not a symlink");
            CloseLine();
            return HostResult::LinkFailed;
        }
        // A new symlink renamed over the old one, so the name never points nowhere.
        const std::string temporary = linkPath + ".new" + std::to_string(::getpid());
        ::unlink(temporary.c_str());
        if (::symlink(m_devicePath.c_str(), temporary.c_str()) != 0 ||
            ::rename(temporary.c_str(), linkPath.c_str()) != 0) {
            const int error = errno;
            m_log(Errno("cannot make the symlink " + linkPath, error));
            ::unlink(temporary.c_str());
            CloseLine();
            return HostResult::LinkFailed;
        }
        m_linkPath = linkPath;
        m_log("link " + m_linkPath + " -> " + m_devicePath);
    }
    return HostResult::Ready;
}

HostResult PtyHost::Run() {
    if (m_master < 0) {
        return HostResult::IoFailed;
    }
    std::vector<std::uint8_t> pending;
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        m_engine.SetHostLine(HostLine(m_master));
        m_engine.Tick(Clock::now());
        const std::vector<std::uint8_t> output = m_engine.TakeOutput();
        if (pending.size() + output.size() > kMaxPendingOutput) {
            m_log("nobody reads the line: " + std::to_string(output.size()) + " bytes dropped");
        } else {
            pending.insert(pending.end(), output.begin(), output.end());
        }
        while (!pending.empty()) {
            const ssize_t written = ::write(m_master, pending.data(), pending.size());
            const int error = errno;
            if (written > 0) {
                pending.erase(pending.begin(), pending.begin() + written);
                continue;
            }
            if (written < 0 && error == EINTR) {
                continue;
            }
            if (written < 0 && error == EAGAIN) {
                break;
            }
            m_log(Errno("write to the line failed", error));
            CloseLine();
            return HostResult::IoFailed;
        }
        if (pending.empty() && m_engine.HangupDue()) {
            WaitUntilRead();
            m_log("hang-up switch: " + std::to_string(m_engine.BytesSent()) +
                  " bytes sent, line closed");
            CloseLine();
            return HostResult::HungUp;
        }

        std::array<pollfd, 2> fds{};
        fds[0].fd = m_stopRead;
        fds[0].events = POLLIN;
        fds[1].fd = m_master;
        fds[1].events =
            static_cast<short>((m_engine.InputBacklog() < kMaxInputBacklog ? POLLIN : 0) |
                               (pending.empty() ? 0 : POLLOUT));
        timespec timeout{};
        timespec* timeoutPointer = nullptr;
        if (const auto deadline = m_engine.NextDeadline()) {
            timeout = ToTimespec(*deadline - Clock::now());
            timeoutPointer = &timeout;
        }
        if (::ppoll(fds.data(), fds.size(), timeoutPointer, nullptr) < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            m_log(Errno("poll failed", error));
            CloseLine();
            return HostResult::IoFailed;
        }
        if (fds[0].revents != 0) {
            m_log("stopped");
            CloseLine();
            return HostResult::Stopped;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            // The host sets its line before it writes, so the settings read now are those the
            // bytes came at.
            m_engine.SetHostLine(HostLine(m_master));
            const ssize_t count = ::read(m_master, buffer.data(), buffer.size());
            if (count > 0) {
                m_engine.Feed(std::span(buffer.data(), static_cast<std::size_t>(count)),
                              Clock::now());
            } else if (count < 0 && errno != EAGAIN && errno != EINTR) {
                const int error = errno;
                m_log(Errno("read from the line failed", error));
                CloseLine();
                return HostResult::IoFailed;
            }
        } else if ((fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            // Cannot happen while the host holds the slave; give up rather than spin.
            m_log("the line broke");
            CloseLine();
            return HostResult::IoFailed;
        }
    }
}

void PtyHost::RequestStop() {
    if (m_stopWrite >= 0) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_stopWrite, &wake, 1);
    }
}

bool PtyHost::StopRequested() const {
    pollfd stop{m_stopRead, POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0;
}

void PtyHost::WaitUntilRead() {
    // Closing the master throws away what the tool has not read yet; a hang-up after n bytes
    // should deliver those n bytes first. Give up after a while if nobody reads.
    const auto limit = Clock::now() + kHangupDrainLimit;
    int quietChecks = 0;
    while (Clock::now() < limit && !StopRequested()) {
        int waiting = 0;
        if (::ioctl(m_slave, FIONREAD, &waiting) != 0) {
            return;
        }
        quietChecks = waiting == 0 ? quietChecks + 1 : 0;
        if (quietChecks >= 3) {
            return;
        }
        pollfd stop{m_stopRead, POLLIN, 0};
        ::poll(&stop, 1, 10);
    }
}

void PtyHost::CloseLine() {
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
    if (!m_linkPath.empty()) {
        // Only our own symlink goes; someone may have pointed the name elsewhere meanwhile.
        char target[PATH_MAX];
        const ssize_t length = ::readlink(m_linkPath.c_str(), target, sizeof target - 1);
        if (length >= 0 &&
            std::string_view(target, static_cast<std::size_t>(length)) == m_devicePath) {
            ::unlink(m_linkPath.c_str());
        }
        m_linkPath.clear();
    }
}

} // namespace zelmor::sim

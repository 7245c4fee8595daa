#include "platform/comm/TermiosDriver.h"

#include "platform/trace/Trace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zelmor::comm {
namespace {

struct SpeedEntry {
    std::uint32_t bitsPerSecond;
    speed_t code;
    std::uint32_t capability; // BAUD_* bit, 0 for speeds outside the capability table
};

constexpr std::array kSpeeds{
    SpeedEntry{110, B110, BAUD_110},          SpeedEntry{300, B300, BAUD_300},
    SpeedEntry{600, B600, BAUD_600},          SpeedEntry{1200, B1200, BAUD_1200},
    SpeedEntry{2400, B2400, BAUD_2400},       SpeedEntry{4800, B4800, BAUD_4800},
    SpeedEntry{9600, B9600, BAUD_9600},       SpeedEntry{19200, B19200, BAUD_19200},
    SpeedEntry{38400, B38400, BAUD_38400},    SpeedEntry{57600, B57600, BAUD_57600},
    SpeedEntry{115200, B115200, BAUD_115200}, SpeedEntry{230400, B230400, 0},
};

constexpr std::uint32_t kMaxTableSpeed = 115200;

// What the tty layer holds of received bytes that nobody has read, before it drops any.
constexpr std::uint32_t kKernelInputBytes = 65536;

// How long a write held by DSR sleeps between looks at the modem lines.
constexpr int kDsrPollMs = 10;
// How often a drain looks at the output queue.
constexpr int kDrainPollMs = 10;

bool SpeedCode(std::uint32_t bitsPerSecond, speed_t& code) {
    for (const SpeedEntry& entry : kSpeeds) {
        if (entry.bitsPerSecond == bitsPerSecond) {
            code = entry.code;
            return true;
        }
    }
    return false;
}

std::uint32_t SpeedValue(speed_t code) {
    for (const SpeedEntry& entry : kSpeeds) {
        if (entry.code == code) {
            return entry.bitsPerSecond;
        }
    }
    return 0;
}

bool SetModemLine(int fd, int line, bool on) {
    return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0;
}

// Drops unread input and the output the kernel still holds for the device. Output it no longer
// counts has left: on a pseudo-terminal it may still be on its way into the other side's buffer,
// where an output flush would discard it, and a commit line written just before a close would
// be lost.
bool DiscardQueues(int fd) {
    int pending = 0;
    if ((::ioctl(fd, TIOCOUTQ, &pending) != 0 || pending > 0) && ::tcflush(fd, TCOFLUSH) != 0) {
        return false;
    }
    return ::tcflush(fd, TCIFLUSH) == 0;
}

// The input speed as the kernel hands it back: in bits CIBAUD of c_cflag when it differs from
// the output's, none there meaning "as the output". cfgetispeed of C libraries before glibc 2.42
// reads the output's bits for both directions and would hide the difference.
speed_t InputSpeed(const termios& settings) {
    constexpr int kInputSpeedShift = 16; // the kernel's IBSHIFT
    const tcflag_t own = (settings.c_cflag & CIBAUD) >> kInputSpeedShift;
    return own != 0 ? static_cast<speed_t>(own) : ::cfgetispeed(&settings);
}

} // namespace

TermiosDriver::TermiosDriver(PortDevices devices, DeviceLocking locking)
    : m_devices(std::move(devices)), m_locking(std::move(locking)),
      m_cancelFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_cancelFd < 0 || m_wakeFd < 0) {
        m_eventError = errno;
    }
}

TermiosDriver::~TermiosDriver() {
    Close();
    for (const int fd : {m_cancelFd, m_wakeFd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool TermiosDriver::Open(const std::string& portName) {
    if (m_fd >= 0) {
        return false;
    }
    const std::string path = m_devices.DeviceFor(portName);
    m_openFailure = OpenFailure{};
    if (m_cancelFd < 0 || m_wakeFd < 0) {
        // Without them no wait could be ended: the port is not opened at all.
        m_openFailure.cause = OpenCauseOf(m_eventError);
        m_openFailure.error = m_eventError;
        m_openFailure.devicePath = path;
        Trace("port " + portName + " (" + path +
              "): cannot make its events: " + std::strerror(m_eventError) + "\n");
        return false;
    }
    if (path.empty()) {
        m_openFailure.cause = OpenCause::NoDevice;
        Trace("port " + portName + ": no device for this name\n");
        return false;
    }
    // The window only says that the connection failed; the cause goes to the trace output and
    // stays here for a caller that can show it.
    bool exclusive = false;
    // `found`: the holders the open already found, so that /proc is not searched twice.
    const auto fail = [&](const char* step, int error, int fd,
                          const std::vector<DeviceHolder>* found = nullptr) {
        m_openFailure = OpenFailure{};
        m_openFailure.cause = OpenCauseOf(error);
        m_openFailure.error = error;
        m_openFailure.devicePath = path;
        std::string cause =
            "port " + portName + " (" + path + "): " + step + ": " + std::strerror(error);
        if (m_openFailure.cause == OpenCause::Busy) {
            m_openFailure.holders = found ? *found : FindDeviceHolders(path, ::getpid());
            for (const DeviceHolder& holder : m_openFailure.holders) {
                cause += "; open in " + holder.name + " (" + std::to_string(holder.pid) + ")";
            }
        }
        if (m_openFailure.cause == OpenCause::PermissionDenied) {
            FillPermissionCause(m_openFailure);
            // In the words the user is shown (the trace is English).
            cause += " (" + PermissionHint(m_openFailure, Language::English) + ")";
        }
        Trace(cause + "\n");
        if (fd >= 0) {
            if (exclusive) {
                ::ioctl(fd, TIOCNXCL);
            }
            ::close(fd);
        }
        m_uucpLock.Release();
        return false;
    };
    // The lock file first, as the other serial programs do: one that sees ours goes no further,
    // and one of theirs keeps us from touching the device at all.
    if (!m_locking.uucpFolder.empty()) {
        DeviceHolder holder;
        if (m_uucpLock.Take(m_locking.uucpFolder, path, ::getpid(), holder) ==
            UucpLock::Result::Held) {
            m_openFailure.cause = OpenCause::Busy;
            m_openFailure.error = EBUSY;
            m_openFailure.devicePath = path;
            m_openFailure.lockFile = m_uucpLock.Path();
            m_openFailure.holders = {holder};
            Trace("port " + portName + " (" + path + "): locked by " + holder.name + " (" +
                  std::to_string(holder.pid) + ") in " + m_openFailure.lockFile + "\n");
            m_uucpLock.Release();
            return false;
        }
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return fail("cannot open", errno, -1);
    }
    termios settings{};
    if (!::isatty(fd)) {
        return fail("not a serial device", ENOTTY, fd);
    }
    // The exclusive open keeps ordinary users out but not root; the advisory lock keeps out
    // every other user of it that asks, root included. Taken first, so that a device in use
    // keeps its holder's exclusivity.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return fail("cannot take it for this program alone", errno == EWOULDBLOCK ? EBUSY : errno,
                    fd);
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        return fail("cannot take it for this program alone", errno, fd);
    }
    exclusive = true;
    // A program that opened the device without any lock (a terminal program, a modem prober)
    // would read the printer's answers before us.
    int lookError = 0;
    const std::vector<DeviceHolder> holders = FindDeviceHolders(path, ::getpid(), &lookError);
    if (lookError != 0) {
        return fail("cannot look for other programs that have it open", lookError, fd);
    }
    if (!holders.empty()) {
        return fail("another program has it open", EBUSY, fd, &holders);
    }
    if (::tcgetattr(fd, &settings) != 0) {
        return fail("cannot read its settings", errno, fd);
    }
    // Put back at the close: the device is left as it was found.
    m_original = settings;
    // Raw bytes both ways, but the line format stays what the device had, so that "keep the
    // current value" in the line settings means the device's own.
    const tcflag_t format = settings.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    settings.c_cflag |= format | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        return fail("cannot make it raw", errno, fd);
    }
    int lines = 0;
    m_modemLines = ::ioctl(fd, TIOCMGET, &lines) == 0;
    {
        std::lock_guard lock(m_shadowLock);
        m_shadow = DeviceControl{};
    }
    m_waitForDsr = false;
    m_cancelled = false;
    std::uint64_t drained = 0;
    while (::read(m_cancelFd, &drained, sizeof drained) > 0) {
    }
    while (::read(m_wakeFd, &drained, sizeof drained) > 0) {
    }
    m_fd = fd;
    m_devicePath = path;
    return true;
}

bool TermiosDriver::GetProperties(CommProperties& properties) {
    if (m_fd < 0) {
        return false;
    }
    properties = CommProperties{};
    properties.settableParams =
        SP_PARITY | SP_BAUD | SP_DATABITS | SP_STOPBITS | SP_HANDSHAKING | SP_PARITY_CHECK;
    for (const SpeedEntry& entry : kSpeeds) {
        properties.settableBaud |= entry.capability;
    }
    properties.providerCapabilities = PCF_XONXOFF;
    if (m_modemLines) {
        properties.providerCapabilities |= PCF_DTRDSR | PCF_RTSCTS;
    }
    properties.maxBaud = kMaxTableSpeed;
    return true;
}

bool TermiosDriver::SetQueueSizes(std::uint32_t inBytes, std::uint32_t) {
    // Nothing to set: the kernel's own queues either meet the request or they do not. Any
    // transmit size is met, since a write waits for room instead of dropping bytes.
    return m_fd >= 0 && inBytes <= kKernelInputBytes;
}

bool TermiosDriver::Purge() {
    return m_fd >= 0 && DiscardQueues(m_fd);
}

void ReadTermiosSettings(const termios& settings, DeviceControl& control) {
    // One speed both ways, or none: a device that took the new speed in one direction only
    // does not run at the speed asked for. An input speed of zero means "as the output".
    const speed_t out = ::cfgetospeed(&settings);
    const speed_t in = InputSpeed(settings);
    control.baudRate = in == out || in == B0 ? SpeedValue(out) : 0;
    switch (settings.c_cflag & CSIZE) {
    case CS5:
        control.byteSize = 5;
        break;
    case CS6:
        control.byteSize = 6;
        break;
    case CS7:
        control.byteSize = 7;
        break;
    default:
        control.byteSize = 8;
        break;
    }
    if ((settings.c_cflag & PARENB) == 0) {
        control.parity = Parity::None;
    } else if ((settings.c_cflag & CMSPAR) != 0) {
        control.parity = (settings.c_cflag & PARODD) != 0 ? Parity::Mark : Parity::Space;
    } else {
        control.parity = (settings.c_cflag & PARODD) != 0 ? Parity::Odd : Parity::Even;
    }
    if ((settings.c_cflag & CSTOPB) == 0) {
        control.stopBits = StopBits::One;
    } else {
        control.stopBits = control.byteSize == 5 ? StopBits::OneAndHalf : StopBits::Two;
    }
    control.parityCheck = (settings.c_iflag & INPCK) != 0;
    control.outX = (settings.c_iflag & IXON) != 0;
    control.inX = (settings.c_iflag & IXOFF) != 0;
    if ((settings.c_cflag & CRTSCTS) != 0) {
        control.rtsControl = RtsControl::Handshake;
    } else if (control.rtsControl == RtsControl::Handshake) {
        control.rtsControl = RtsControl::Enable;
    }
    control.xonChar = static_cast<char>(settings.c_cc[VSTART]);
    control.xoffChar = static_cast<char>(settings.c_cc[VSTOP]);
}

bool TermiosDriver::GetState(DeviceControl& control) {
    termios settings{};
    if (m_fd < 0 || ::tcgetattr(m_fd, &settings) != 0) {
        return false;
    }
    {
        std::lock_guard lock(m_shadowLock);
        control = m_shadow;
    }
    ReadTermiosSettings(settings, control);
    return true;
}

bool TermiosDriver::SetState(const DeviceControl& control) {
    termios settings{};
    if (m_fd < 0 || ::tcgetattr(m_fd, &settings) != 0) {
        return false;
    }
    speed_t speed = B0;
    if (!SpeedCode(control.baudRate, speed) || ::cfsetispeed(&settings, speed) != 0 ||
        ::cfsetospeed(&settings, speed) != 0) {
        return false;
    }
    tcflag_t size = CS8;
    switch (control.byteSize) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        size = CS8;
        break;
    default:
        return false;
    }
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    settings.c_cflag |= size;
    switch (control.parity) {
    case Parity::None:
        break;
    case Parity::Odd:
        settings.c_cflag |= PARENB | PARODD;
        break;
    case Parity::Even:
        settings.c_cflag |= PARENB;
        break;
    case Parity::Mark:
        settings.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case Parity::Space:
        settings.c_cflag |= PARENB | CMSPAR;
        break;
    }
    switch (control.stopBits) {
    case StopBits::One:
        break;
    case StopBits::Two:
        settings.c_cflag |= CSTOPB;
        break;
    case StopBits::OneAndHalf:
        // A UART sends one and a half stop bits only at five data bits, for CSTOPB.
        if (control.byteSize != 5) {
            return false;
        }
        settings.c_cflag |= CSTOPB;
        break;
    }
    const bool rtsHandshake = control.rtsControl == RtsControl::Handshake;
    const bool modemFlow = rtsHandshake || control.outxCtsFlow || control.outxDsrFlow ||
                           control.dtrControl == DtrControl::Handshake;
    if (modemFlow && !m_modemLines) {
        return false;
    }
    if (rtsHandshake || control.outxCtsFlow) {
        settings.c_cflag |= CRTSCTS;
    }
    settings.c_iflag &= ~(INPCK | IXON | IXOFF);
    settings.c_iflag |=
        (control.parityCheck ? INPCK : 0) | (control.outX ? IXON : 0) | (control.inX ? IXOFF : 0);
    settings.c_cc[VSTART] = static_cast<cc_t>(control.xonChar);
    settings.c_cc[VSTOP] = static_cast<cc_t>(control.xoffChar);
    // EINVAL says that the device took none of the change (a pseudo-terminal asked for parity
    // alone); what it kept is for the caller's read-back to name, not a device error.
    if (::tcsetattr(m_fd, TCSANOW, &settings) != 0 && errno != EINVAL) {
        return false;
    }
    if (m_modemLines) {
        if (!SetModemLine(m_fd, TIOCM_DTR, control.dtrControl != DtrControl::Disable)) {
            return false;
        }
        if (!rtsHandshake &&
            !SetModemLine(m_fd, TIOCM_RTS, control.rtsControl != RtsControl::Disable)) {
            return false;
        }
    }
    {
        std::lock_guard lock(m_shadowLock);
        m_shadow = control;
    }
    m_waitForDsr = control.outxDsrFlow;
    return true;
}

bool TermiosDriver::ClearErrors(std::uint32_t& errors, CommStatus& status) {
    errors = 0;
    status = CommStatus{};
    if (m_fd < 0) {
        return false;
    }
    int waiting = 0;
    int unsent = 0;
    if (::ioctl(m_fd, FIONREAD, &waiting) != 0 || ::ioctl(m_fd, TIOCOUTQ, &unsent) != 0) {
        return false;
    }
    status.inQueue = static_cast<std::uint32_t>(waiting);
    status.outQueue = static_cast<std::uint32_t>(unsent);
    if (waiting > 0) {
        return true;
    }
    // Bytes that arrived before a hang-up are still delivered; only an empty, hung-up device
    // is reported as failed.
    pollfd device{m_fd, POLLIN, 0};
    if (::poll(&device, 1, 0) < 0) {
        return errno == EINTR;
    }
    return (device.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

bool TermiosDriver::Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    if (m_fd < 0) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    const ssize_t n = ::read(m_fd, buffer, count);
    if (n >= 0) {
        got = static_cast<std::size_t>(n);
        return true;
    }
    return errno == EAGAIN || errno == EINTR;
}

bool TermiosDriver::WaitForEvent(bool device, int timeoutMs) {
    std::array<pollfd, 2> fds{pollfd{m_cancelFd, POLLIN, 0}, pollfd{m_fd, POLLOUT, 0}};
    const int n = ::poll(fds.data(), device ? 2 : 1, timeoutMs);
    if (n < 0 && errno != EINTR) {
        return false;
    }
    if (m_cancelled) {
        return false;
    }
    return !device || (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

bool TermiosDriver::Write(const std::uint8_t* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    if (m_fd < 0) {
        return false;
    }
    while (written < count) {
        if (m_cancelled) {
            return false;
        }
        if (m_waitForDsr) {
            int lines = 0;
            if (::ioctl(m_fd, TIOCMGET, &lines) != 0) {
                return false;
            }
            if ((lines & TIOCM_DSR) == 0) {
                // The device stays writable while DSR holds us, so only the cancel event and
                // the timer end this wait.
                if (!WaitForEvent(false, kDsrPollMs)) {
                    return false;
                }
                continue;
            }
        }
        const ssize_t n = ::write(m_fd, buffer + written, count - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        // Held by the kernel's flow control (XOFF, CTS) or a full output buffer.
        if (!WaitForEvent(true, m_waitForDsr ? kDsrPollMs : -1)) {
            return false;
        }
    }
    return true;
}

CommDriver::WaitResult TermiosDriver::Wait(bool forInput,
                                           std::optional<std::chrono::nanoseconds> timeout) {
    if (m_fd < 0) {
        return WaitResult::Failed;
    }
    std::array<pollfd, 3> fds{pollfd{m_cancelFd, POLLIN, 0}, pollfd{m_wakeFd, POLLIN, 0},
                              pollfd{m_fd, POLLIN, 0}};
    timespec span{};
    if (timeout) {
        const auto ns = std::max(timeout->count(), std::int64_t{0});
        span.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        span.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    const int n = ::ppoll(fds.data(), forInput ? 3 : 2, timeout ? &span : nullptr, nullptr);
    if (n < 0) {
        // A signal ends the wait early, like a spurious wake-up; the caller looks again.
        return errno == EINTR ? WaitResult::TimedOut : WaitResult::Failed;
    }
    if (m_cancelled || (fds[0].revents & POLLIN) != 0) {
        return WaitResult::Cancelled;
    }
    if (forInput && (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        // A hung-up terminal stays readable for ever; only bytes that came before the hang-up
        // are input.
        int waiting = 0;
        return ::ioctl(m_fd, FIONREAD, &waiting) == 0 && waiting > 0 ? WaitResult::Input
                                                                     : WaitResult::Failed;
    }
    if (forInput && (fds[2].revents & POLLIN) != 0) {
        return WaitResult::Input;
    }
    if ((fds[1].revents & POLLIN) != 0) {
        std::uint64_t taken = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(m_wakeFd, &taken, sizeof taken);
        return WaitResult::Woken;
    }
    return WaitResult::TimedOut;
}

void TermiosDriver::Wake() {
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wakeFd, &one, sizeof one);
    }
}

bool TermiosDriver::Drain(std::chrono::milliseconds limit) {
    // tcdrain cannot be cancelled and waits for ever while the printer holds the line, so the
    // output queue is watched instead.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int pending = 0;
        if (m_fd < 0 || m_cancelled || ::ioctl(m_fd, TIOCOUTQ, &pending) != 0) {
            return false;
        }
        if (pending == 0) {
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitForEvent(false, static_cast<int>(std::min<std::int64_t>(
                                                          left.count(), kDrainPollMs)))) {
            return false;
        }
    }
}

void TermiosDriver::CancelIo() {
    m_cancelled = true;
    if (m_cancelFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_cancelFd, &one, sizeof one);
    }
}

void TermiosDriver::Close() {
    if (m_fd < 0) {
        return;
    }
    static_cast<void>(DiscardQueues(m_fd));
    ::tcsetattr(m_fd, TCSANOW, &m_original);
    // Exclusivity belongs to the terminal, not to this descriptor: give it up explicitly, in
    // case another descriptor keeps the terminal open.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
    m_devicePath.clear();
    m_uucpLock.Release();
}

} // namespace zelmor::comm

#pragma once

// Reading and writing a device with deadlines, for the tests that talk to the virtual printer
// over a real pseudo-terminal.

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace zelmor::sim::test {

using SteadyClock = std::chrono::steady_clock;

// Opens a terminal device as a serial port would be: raw, non-blocking unless asked otherwise
// (a child that reads with blocking calls needs a blocking descriptor). -1 on failure.
inline int OpenRawDevice(const std::string& path, bool nonBlocking = true) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0));
    if (fd < 0) {
        return -1;
    }
    termios modes{};
    if (::tcgetattr(fd, &modes) == 0) {
        ::cfmakeraw(&modes);
        ::tcsetattr(fd, TCSANOW, &modes);
    }
    return fd;
}

inline bool WriteAll(int fd, std::string_view bytes) {
    const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        if (SteadyClock::now() >= deadline) {
            return false;
        }
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, 100);
    }
    return true;
}

// What a read with a deadline ended with.
enum class ReadEnd {
    Found,    // the text ends with the terminator (or holds the count asked for)
    Deadline, // the time ran out first
    Closed,   // the other side went away (end of file or EIO)
};

struct ReadResult {
    std::string text;
    ReadEnd end = ReadEnd::Deadline;
};

// Reads until the text read ends with terminator, or until maxBytes bytes came.
inline ReadResult ReadUntil(int fd, std::string_view terminator, std::chrono::milliseconds limit,
                            std::size_t maxBytes = std::string::npos) {
    ReadResult result;
    const auto deadline = SteadyClock::now() + limit;
    for (;;) {
        if ((!terminator.empty() && result.text.ends_with(terminator)) ||
            result.text.size() >= maxBytes) {
            result.end = ReadEnd::Found;
            return result;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) {
            result.end = ReadEnd::Deadline;
            return result;
        }
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char byte = 0;
        // One byte at a time, so nothing beyond the terminator is taken from the line.
        const ssize_t count = ::read(fd, &byte, 1);
        if (count == 1) {
            result.text += byte;
        } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
            result.end = ReadEnd::Closed;
            return result;
        }
    }
}

} // namespace zelmor::sim::test

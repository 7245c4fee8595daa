#pragma once

// Waits for a file (a log another process writes) to hold a text, woken by the kernel's file
// notifications rather than by sleeping.

#include "tests/support/TempDir.h"

#include <chrono>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace zelmor::test {

// How often `text` occurs in `whole`.
inline std::size_t Occurrences(const std::string& whole, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = whole.find(text); at != std::string::npos;
         at = whole.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

// True once the file at `path` contains `text` at least `times` times; false when `timeout`
// passed first.
inline bool WaitForText(const std::string& path, const std::string& text,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10),
                        std::size_t times = 1) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) {
        return false;
    }
    // The watch is in place before the first look, so no write between the two goes unseen.
    ::inotify_add_watch(watch, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool found = false;
    for (;;) {
        if (Occurrences(ReadFile(path), text) >= times) {
            found = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd event{watch, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&event, 1, static_cast<int>(left.count())) <= 0) {
            found = Occurrences(ReadFile(path), text) >= times;
            break;
        }
        char buffer[4096];
        while (::read(watch, buffer, sizeof buffer) > 0) {
        }
    }
    ::close(watch);
    return found;
}

} // namespace zelmor::test

namespace zelmor::test {

// Counts how often the file at `path` is opened, by anyone, from its making on: the kernel
// reports each open.
class OpenCounter {
public:
    explicit OpenCounter(const std::string& path)
        : m_watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        // Closes are watched too: two opens in a row with nothing between would be reported as
        // one.
        if (m_watch >= 0) {
            ::inotify_add_watch(m_watch, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE);
        }
    }
    ~OpenCounter() {
        if (m_watch >= 0) {
            ::close(m_watch);
        }
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    // The opens since the last call; -1 when the file cannot be watched.
    [[nodiscard]] int Take() {
        if (m_watch < 0) {
            return -1;
        }
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_watch, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) != 0) {
                    ++opens;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    const int m_watch;
};

} // namespace zelmor::test

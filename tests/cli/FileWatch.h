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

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

// True once the file at `path` contains `text`; false when `timeout` passed first.
inline bool WaitForText(const std::string& path, const std::string& text,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) {
        return false;
    }
    // The watch is in place before the first look, so no write between the two goes unseen.
    ::inotify_add_watch(watch, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool found = false;
    for (;;) {
        if (ReadFile(path).find(text) != std::string::npos) {
            found = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd event{watch, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&event, 1, static_cast<int>(left.count())) <= 0) {
            found = ReadFile(path).find(text) != std::string::npos;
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

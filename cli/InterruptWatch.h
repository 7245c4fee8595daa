#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace zelmor::cli {

// Turns Ctrl-C (SIGINT), SIGTERM and SIGHUP into a call of `onInterrupt` with the signal's
// number on a thread of its own, so that a command can end cleanly: stop the link or the file
// it works on, remove what it was writing, tell the user, exit with 128 + the signal.
//
// Create it on the main thread before any other thread exists: the signals are blocked there
// and every thread started later inherits the mask, so only this watch receives them.
//
// A command that has not ended `grace` after the signal is ended there (whatever it waits
// for), and a second signal ends it at once, each with 128 + the signal; the new files of
// unfinished writes are removed first.
class InterruptWatch {
public:
    explicit InterruptWatch(std::function<void(int signal)> onInterrupt,
                            std::chrono::milliseconds grace = std::chrono::milliseconds(800));
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // False when the signals could not be taken over; they then end the program as usual.
    [[nodiscard]] bool Active() const { return m_signalFd >= 0; }

private:
    void Watch();
    [[noreturn]] static void EndNow(int signal);

    std::function<void(int signal)> m_onInterrupt;
    std::chrono::milliseconds m_grace;
    int m_signalFd = -1;
    int m_stopFd = -1;
    std::thread m_thread;
};

} // namespace zelmor::cli

#pragma once

#include <functional>
#include <thread>

namespace zelmor::cli {

// Turns Ctrl-C (SIGINT), SIGTERM and SIGHUP into a call of `onInterrupt` on a thread of its
// own, so that a command waiting for the printer can end cleanly: stop the link, tell the user,
// exit with a failure.
//
// Create it on the main thread before any other thread exists: the signals are blocked there
// and every thread started later inherits the mask, so only this watch receives them.
class InterruptWatch {
public:
    explicit InterruptWatch(std::function<void()> onInterrupt);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // False when the signals could not be taken over; they then end the program as usual.
    [[nodiscard]] bool Active() const { return m_signalFd >= 0; }

private:
    void Watch();

    std::function<void()> m_onInterrupt;
    int m_signalFd = -1;
    int m_stopFd = -1;
    std::thread m_thread;
};

} // namespace zelmor::cli

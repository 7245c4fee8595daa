/*
 * Takes SIGINT, SIGTERM and SIGHUP away from their default action by blocking them and reading
 * them from a signalfd on a watcher thread. That thread calls the handler for the first signal,
 * then ends the process when the grace period runs out or a second signal arrives. An eventfd
 * wakes the watcher so the destructor can join it. If blocking fails or either descriptor cannot
 * be made, no thread starts, the signals are unblocked again and Active reports false.
 */
#include "cli/InterruptWatch.h"

#include "platform/files/AtomicWriter.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace zelmor::cli {
namespace {

sigset_t WatchedSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void(int signal)> onInterrupt,
                               std::chrono::milliseconds grace)
    : m_onInterrupt(std::move(onInterrupt)), m_grace(grace) {
    const sigset_t signals = WatchedSignals();
    // Blocking comes first, so that a signal arriving from here on waits in the signalfd instead
    // of ending the process.
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) {
        return;
    }
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_stopFd < 0 || m_signalFd < 0) {
        if (m_signalFd >= 0) {
            ::close(m_signalFd);
            m_signalFd = -1;
        }
        ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        return;
    }
    m_thread = std::thread([this] { Watch(); });
}

InterruptWatch::~InterruptWatch() {
    if (m_thread.joinable()) {
        // Writing to the eventfd makes poll report it, so Watch returns and the join completes.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_signalFd >= 0) {
        ::close(m_signalFd);
    }
    if (m_stopFd >= 0) {
        ::close(m_stopFd);
    }
}

void InterruptWatch::Watch() {
    using Clock = std::chrono::steady_clock;
    int first = 0;
    Clock::time_point deadline;
    for (;;) {
        // The wait has no limit until the first signal. After it, poll waits only for what is left
        // of the grace: with 800 ms grace and 300 ms gone, 500.
        int wait = -1;
        if (first != 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                EndNow(first);
            }
            wait = static_cast<int>(left.count());
        }
        std::array<pollfd, 2> fds{pollfd{m_signalFd, POLLIN, 0}, pollfd{m_stopFd, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), wait) < 0) {
            continue; // EINTR: the watched signals are blocked, others may still arrive
        }
        // A stop request is checked before any signal and ends the watch.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        signalfd_siginfo info{};
        if ((fds[0].revents & POLLIN) != 0 && ::read(m_signalFd, &info, sizeof info) > 0) {
            const int signal = static_cast<int>(info.ssi_signo);
            if (first != 0) {
                EndNow(signal); // asked twice: the user will not wait
            }
            first = signal;
            deadline = Clock::now() + m_grace;
            m_onInterrupt(signal);
        }
    }
}

void InterruptWatch::EndNow(int signal) {
    // Whatever the command is doing (a wait in the kernel, a file that will not open), it
    // ends: its unfinished files go, the files it replaces stay as they were.
    RemoveUnfinishedFiles();
    // Only write and _Exit are used. No destructors or atexit handlers run, and buffered streams
    // are not flushed. The size leaves out the terminating zero.
    static constexpr char kText[] = "zelmor: interrupted\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    std::_Exit(128 + signal);
}

} // namespace zelmor::cli

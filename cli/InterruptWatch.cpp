#include "cli/InterruptWatch.h"

#include <array>
#include <cstdint>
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

InterruptWatch::InterruptWatch(std::function<void(int signal)> onInterrupt)
    : m_onInterrupt(std::move(onInterrupt)) {
    const sigset_t signals = WatchedSignals();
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
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{m_signalFd, POLLIN, 0}, pollfd{m_stopFd, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            continue; // EINTR: the watched signals are blocked, others may still arrive
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        signalfd_siginfo info{};
        if ((fds[0].revents & POLLIN) != 0 && ::read(m_signalFd, &info, sizeof info) > 0) {
            m_onInterrupt(static_cast<int>(info.ssi_signo));
        }
    }
}

} // namespace zelmor::cli

/*
 * Plays the printer's end of a pseudo-terminal: the master is set non-blocking so a full or empty
 * line returns at once and the loops wait in poll instead, reads share one deadline per call, and
 * closing the master stands for the printer hanging up.
 */
#include "tests/support/PtyPair.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace zelmor::test {

PtyPair::PtyPair() {
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    m_slavePath = name;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    // The master goes first, through HangUp, so a test that already hung up closes nothing twice.
    HangUp();
    if (m_slave >= 0) {
        ::close(m_slave);
    }
}

void PtyPair::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // On n == 0, EAGAIN or EINTR it waits up to a second for room, then tries again.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error("write to the pseudo-terminal failed");
        }
        pollfd fd{m_master, POLLOUT, 0};
        ::poll(&fd, 1, 1000);
    }
}

std::string PtyPair::Read(std::size_t count, std::chrono::milliseconds timeout) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (text.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd fd{m_master, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[512];
        // Never asks for more than is still missing, so later bytes stay in the line for the next
        // call.
        const ssize_t n = ::read(m_master, buffer, std::min(sizeof buffer, count - text.size()));
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        }
    }
    return text;
}

std::string PtyPair::ReadUntil(const std::string& text, std::chrono::milliseconds timeout) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Stops once got ends with text: for text "OK\n", got "xxOK\n" matches on its last three
    // bytes, and reading one byte at a time leaves what follows unread.
    while (got.size() < text.size() || got.compare(got.size() - text.size(), text.size(), text)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        got += Read(1, left);
    }
    return got;
}

void PtyPair::HangUp() {
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

} // namespace zelmor::test

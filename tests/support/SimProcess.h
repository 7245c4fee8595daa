#pragma once

// The virtual printer program as a child process of a test; the first line of its output names
// its device. Ended with SIGTERM when the object goes (Stop ends it earlier, so that its log is
// complete).

#include "tests/support/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace zelmor::test {

class SimProcess {
public:
    // The printer's log (its standard error) goes to `logPath`, or nowhere when it is empty.
    SimProcess(const std::string& program, const std::vector<std::string>& options,
               const std::string& logPath = {}) {
        int out[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        const int quiet = logPath.empty() ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                                          : ::open(logPath.c_str(),
                                                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        m_child.emplace(program, options, -1, out[1], quiet);
        ::close(out[1]);
        ::close(quiet);
        if (!m_child->Started()) {
            ::close(out[0]);
            throw std::runtime_error("cannot start the virtual printer");
        }
        m_device = ReadLine(out[0], std::chrono::seconds(10));
        ::close(out[0]);
    }
    ~SimProcess() { Stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    [[nodiscard]] const std::string& DevicePath() const { return m_device; }

    // Ends the printer and waits until it has written its last log line.
    void Stop() {
        m_child->Signal(SIGTERM);
        static_cast<void>(m_child->WaitFor(std::chrono::seconds(10)));
    }

private:
    static std::string ReadLine(int fd, std::chrono::milliseconds timeout) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return {};
            }
            char c = 0;
            if (::read(fd, &c, 1) != 1) {
                return {};
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
    }

    std::optional<ChildProcess> m_child;
    std::string m_device;
};

} // namespace zelmor::test

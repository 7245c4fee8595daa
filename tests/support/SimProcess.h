#pragma once

// The virtual printer program as a child process of a test; the first line of its output names
// its device. Ended with SIGTERM when the object goes.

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
    SimProcess(const std::string& program, const std::vector<std::string>& options) {
        int out[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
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
    ~SimProcess() {
        m_child->Signal(SIGTERM);
        static_cast<void>(m_child->WaitFor(std::chrono::seconds(10)));
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    [[nodiscard]] const std::string& DevicePath() const { return m_device; }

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

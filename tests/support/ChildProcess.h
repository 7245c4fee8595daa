#pragma once

// A child process for the tests, waited for with a deadline (through a pidfd, never by sleeping).

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zelmor::test {

class ChildProcess {
public:
    // Starts program with arguments; the child's standard input, output and error become the
    // given descriptors (-1: keep the test's own). Started() tells whether it runs.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 int standardInput, int standardOutput, int standardError) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const int targets[3] = {standardInput, standardOutput, standardError};
        for (int target = 0; target < 3; ++target) {
            if (targets[target] >= 0) {
                posix_spawn_file_actions_adddup2(&actions, targets[target], target);
            }
        }
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (m_pid > 0) {
            m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
        }
    }

    ~ChildProcess() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_pidfd >= 0) {
            ::close(m_pidfd);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] bool Started() const { return m_pid > 0 && m_pidfd >= 0; }
    [[nodiscard]] pid_t Pid() const { return m_pid; }

    void Signal(int signal) const {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, signal);
        }
    }

    // The wait status once the child has ended within limit; empty if it still runs.
    std::optional<int> WaitFor(std::chrono::milliseconds limit) {
        if (m_status || m_pid <= 0) {
            return m_status;
        }
        pollfd ended{m_pidfd, POLLIN, 0};
        if (::poll(&ended, 1, static_cast<int>(limit.count())) > 0) {
            int status = 0;
            if (::waitpid(m_pid, &status, 0) == m_pid) {
                m_status = status;
            }
        }
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_pidfd = -1;
    std::optional<int> m_status;
};

// The full path of a program found on PATH; empty when it is not there.
inline std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

} // namespace zelmor::test

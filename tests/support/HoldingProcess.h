#pragma once

// A second program that keeps a device open, as a terminal program or a modem prober would,
// without any lock: `sleep` with the device as its standard input.

#include "tests/support/ChildProcess.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace zelmor::test {

// Keeps both sides of `pty` out of the programs the test starts: a program that inherited the
// printer's side would count as the line's far end and not as a holder.
inline void KeepFromChildren(const PtyPair& pty) {
    for (const int fd : {pty.MasterFd(), pty.SlaveFd()}) {
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
}

class HoldingProcess {
public:
    // Opens `device` for the child; once the constructor returns, the child runs with it open
    // (posix_spawn returns after the exec).
    explicit HoldingProcess(const std::string& device) {
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            m_child = std::make_unique<ChildProcess>(FindOnPath("sleep"),
                                                     std::vector<std::string>{"600"}, fd, -1, -1);
            ::close(fd);
            WaitForItsName();
        }
    }

    [[nodiscard]] bool Started() const { return m_child && m_child->Started(); }
    [[nodiscard]] int Pid() const { return m_child ? m_child->Pid() : -1; }

private:
    // posix_spawn lets the parent go on when the child's new program is mapped, a moment before
    // the kernel gives the child that program's name: until then the child is named as this one.
    void WaitForItsName() const {
        if (!Started()) {
            return;
        }
        const std::string comm = "/proc/" + std::to_string(Pid()) + "/comm";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ReadFile(comm) != "sleep\n" && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::unique_ptr<ChildProcess> m_child;
};

// The number of a process that has ended: a lock file naming it is stale.
inline int EndedProcessId() {
    ChildProcess child(FindOnPath("true"), {}, -1, -1, -1);
    const int pid = child.Pid();
    static_cast<void>(child.WaitFor(std::chrono::seconds(10)));
    return pid;
}

} // namespace zelmor::test

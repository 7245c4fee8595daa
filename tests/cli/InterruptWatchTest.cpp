// A command stuck where no interrupt reaches it still ends: a second after the signal, or at
// once on a second signal, with 128 + the signal and its unfinished files removed.

#include "cli/InterruptWatch.h"

#include "platform/files/AtomicWriter.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelmor;
using namespace zelmor::test;

namespace {

struct Stuck {
    pid_t pid = -1;
    int pidfd = -1;
};

// A child that watches the signals, starts a file and then waits for ever with the signals
// blocked, as a command stuck in the kernel would; `ready` gets a byte once it is there.
Stuck StartStuck(const std::string& target, std::chrono::milliseconds grace) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    Stuck stuck;
    stuck.pid = ::fork();
    if (stuck.pid == 0) {
        ::close(ready[0]);
        const cli::InterruptWatch watch([](int) {}, grace);
        AtomicWriter writer;
        if (!watch.Active() || !writer.Create(target)) {
            ::_exit(99);
        }
        const char byte = 1;
        [[maybe_unused]] const ssize_t sent = ::write(ready[1], &byte, 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    EXPECT_EQ(::poll(&wait, 1, 10000), 1) << "the child did not get ready";
    ::close(ready[0]);
    stuck.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, stuck.pid, 0));
    return stuck;
}

// The child's exit status, or nothing when it did not end within `limit`.
std::optional<int> EndOf(Stuck& stuck, std::chrono::milliseconds limit) {
    pollfd ended{stuck.pidfd, POLLIN, 0};
    const bool done = ::poll(&ended, 1, static_cast<int>(limit.count())) == 1;
    if (!done) {
        ::kill(stuck.pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(stuck.pid, &status, 0);
    ::close(stuck.pidfd);
    if (!done || !WIFEXITED(status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

TEST(InterruptWatch, AStuckCommandEndsWithinASecondOfTheSignalAndLeavesNoFile) {
    TempDir dir;
    Stuck stuck = StartStuck(dir.file("report.json"), std::chrono::milliseconds(800));
    ASSERT_FALSE(std::filesystem::is_empty(dir.path())) << "the new file is there meanwhile";
    ::kill(stuck.pid, SIGTERM);
    EXPECT_EQ(EndOf(stuck, std::chrono::seconds(1)), 128 + SIGTERM);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(InterruptWatch, ASecondSignalEndsTheCommandAtOnce) {
    TempDir dir;
    // A grace far longer than the test waits: only the second signal can end it in time.
    Stuck stuck = StartStuck(dir.file("trace.txt"), std::chrono::minutes(10));
    ::kill(stuck.pid, SIGINT);
    ::kill(stuck.pid, SIGHUP);
    // Both may be pending together, and the kernel hands the lower number over first.
    const std::optional<int> status = EndOf(stuck, std::chrono::seconds(1));
    EXPECT_TRUE(status == 128 + SIGHUP || status == 128 + SIGINT) << status.value_or(-1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace

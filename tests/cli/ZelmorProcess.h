#pragma once

// The command-line tool as a child process of a test: its standard output and error are
// collected in files, its end is waited for with a deadline.

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zelmor::test {

struct ZelmorResult {
    int status = -1;    // exit status; -1 when it did not end in time or ended by a signal
    bool ended = false; // it ended (by itself or by a signal) within the time given
    std::string out;
    std::string err;
};

class ZelmorProcess {
public:
    // How it runs: as the test's user, or as an ordinary user (nobody) when the test is root,
    // so that permissions and exclusive opens apply to it; or as the test's user bound by file
    // modes: root without the capabilities that read and write past them, so that a file of
    // mode 000 is unreadable to it as to anyone, while it still reaches the test's 0700 folders
    // and the build tree that root owns.
    enum class User { Same, Ordinary, BoundByModes };

    // `outPath`, when given, is opened for standard output in place of the collecting file
    // (a device such as /dev/full).
    ZelmorProcess(const std::string& program, const std::vector<std::string>& arguments,
                  User user = User::Same, const std::string& outPath = {}) {
        Start(program, arguments, user,
              outPath.empty()
                  ? ::open(m_dir.file("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)
                  : ::open(outPath.c_str(), O_WRONLY | O_CLOEXEC));
    }

    // Standard output is a copy of `outFd` (a pipe whose reader has gone); the caller keeps it.
    ZelmorProcess(const std::string& program, const std::vector<std::string>& arguments,
                  int outFd) {
        Start(program, arguments, User::Same, ::fcntl(outFd, F_DUPFD_CLOEXEC, 0));
    }

    [[nodiscard]] bool Started() const { return m_child->Started(); }

    void Signal(int signal) const { m_child->Signal(signal); }
    [[nodiscard]] int Pid() const { return m_child->Pid(); }

    // Waits for the end; the result has status -1 when it did not come within `limit`.
    ZelmorResult Wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        ZelmorResult result;
        const std::optional<int> status = m_child->WaitFor(limit);
        result.ended = status.has_value();
        if (status && WIFEXITED(*status)) {
            result.status = WEXITSTATUS(*status);
        }
        result.out = ReadFile(m_dir.file("out"));
        result.err = ReadFile(m_dir.file("err"));
        return result;
    }

    // Standard error so far.
    [[nodiscard]] std::string ErrorSoFar() const { return ReadFile(m_dir.file("err")); }

private:
    // Starts the program with standard output on `out`, which it closes.
    void Start(const std::string& program, const std::vector<std::string>& arguments, User user,
               int out) {
        std::string runner = program;
        std::vector<std::string> words = arguments;
        if (user == User::Ordinary && ::geteuid() == 0) {
            runner = FindOnPath("setpriv");
            words.insert(words.begin(),
                         {"--reuid=65534", "--regid=65534", "--clear-groups", program});
        } else if (user == User::BoundByModes && ::geteuid() == 0) {
            runner = FindOnPath("setpriv");
            words.insert(words.begin(), {"--inh-caps=-dac_override,-dac_read_search",
                                         "--bounding-set=-dac_override,-dac_read_search", program});
        }
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int err = ::open(m_dir.file("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        m_child = std::make_unique<ChildProcess>(runner, words, in, out, err);
        ::close(in);
        ::close(out);
        ::close(err);
    }

    TempDir m_dir;
    std::unique_ptr<ChildProcess> m_child;
};

// Runs the tool to its end.
inline ZelmorResult RunZelmor(const std::string& program, const std::vector<std::string>& arguments,
                              ZelmorProcess::User user = ZelmorProcess::User::Same,
                              const std::string& outPath = {}) {
    ZelmorProcess process(program, arguments, user, outPath);
    return process.Wait();
}

} // namespace zelmor::test

// zelmor-printer-sim as a program: started as a child, talked to over the device it names.

#include "tests/sim/LineIo.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Pattern.h"
#include "tests/support/TempDir.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace zelmor::sim {
namespace {

using namespace std::chrono_literals;
using test::OpenRawDevice;
using test::ReadEnd;
using test::ReadUntil;
using test::SteadyClock;
using test::WriteAll;
using zelmor::test::ChildProcess;

const std::string kProgram = ZELMOR_SIM_PROGRAM;

// The program with its standard output on a pipe and its log in a file.
class Program {
public:
    Program(const zelmor::test::TempDir& dir, const std::vector<std::string>& arguments)
        : m_logPath(dir.file("sim.log")) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        const int log = ::open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        m_child.emplace(kProgram, arguments, -1, out[1], log);
        ::close(out[1]);
        ::close(log);
        m_stdout = out[0];
    }
    ~Program() {
        if (m_stdout >= 0) {
            ::close(m_stdout);
        }
    }

    // The first line of standard output, without its line end.
    std::string FirstLine() {
        const auto line = ReadUntil(m_stdout, "\n", 10s);
        EXPECT_EQ(line.end, ReadEnd::Found) << Log();
        return line.text.substr(0, line.text.find('\n'));
    }
    // Ends the program with a signal; its wait status, if it ended in time.
    std::optional<int> Terminate(int signal = SIGTERM) {
        m_child->Signal(signal);
        return m_child->WaitFor(10s);
    }
    std::string Log() const { return zelmor::test::ReadFile(m_logPath); }

private:
    std::string m_logPath;
    std::optional<ChildProcess> m_child;
    int m_stdout = -1;
};

std::string Exchange(const std::string& device, const std::string& request,
                     std::string_view terminator) {
    const int fd = OpenRawDevice(device);
    EXPECT_GE(fd, 0) << device;
    EXPECT_TRUE(WriteAll(fd, request));
    const auto answer = ReadUntil(fd, terminator, 10s);
    EXPECT_EQ(answer.end, ReadEnd::Found);
    ::close(fd);
    return answer.text;
}

TEST(SimProgram, AnswersEverySettingOnTheDeviceItNames) {
    zelmor::test::TempDir dir;
    Program program(dir, {});
    const std::string device = program.FirstLine();
    ASSERT_TRUE(device.starts_with("/dev/pts/")) << device;

    const std::string answer = Exchange(device, "0,0\r\n", "999,00000\r\n");
    const std::string line(R"(\d{3},\d{5}\r\n)");
    std::size_t lines = 0;
    for (std::size_t at = 0; at < answer.size(); at += 11) {
        EXPECT_TRUE(zelmor::test::MatchesWhole(answer.substr(at, 11), line))
            << answer.substr(at, 11);
        ++lines;
    }
    EXPECT_EQ(lines, 215u);
    EXPECT_NE(program.Log().find("settings request"), std::string::npos) << program.Log();

    const auto status = program.Terminate();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST(SimProgram, KeepsCommittedSettingsAndCleansUpItsLink) {
    zelmor::test::TempDir dir;
    const std::string link = dir.file("printer");
    const std::vector<std::string> arguments{"--link", link, "--state", dir.file("state")};
    {
        Program program(dir, arguments);
        const std::string device = program.FirstLine();
        EXPECT_EQ(std::filesystem::read_symlink(link), device);
        const std::string before = Exchange(link, "0,0\r\n", "999,00000\r\n");
        EXPECT_NE(before.find("281,00010\r\n"), std::string::npos);
        // Setting and commit on one connection, the request on the next one.
        const int fd = OpenRawDevice(link);
        ASSERT_TRUE(WriteAll(fd, "281,00042\r\n999,00000\r\n"));
        ::close(fd);
        const std::string after = Exchange(link, "0,0\r\n", "999,00000\r\n");
        EXPECT_NE(after.find("281,00042\r\n"), std::string::npos);
        const auto status = program.Terminate(SIGINT);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    }
    Program restarted(dir, arguments);
    restarted.FirstLine();
    const std::string answer = Exchange(link, "0,0\r\n", "999,00000\r\n");
    EXPECT_NE(answer.find("281,00042\r\n"), std::string::npos) << restarted.Log();
}

// The program's standard output and error after it ended by itself.
struct Finished {
    std::optional<int> status;
    std::string out;
    std::string errors;
};

Finished RunToEnd(const std::vector<std::string>& arguments) {
    int out[2];
    int errors[2];
    Finished result;
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
        return result;
    }
    ChildProcess program(kProgram, arguments, -1, out[1], errors[1]);
    ::close(out[1]);
    ::close(errors[1]);
    // Both pipes are read to their end (the program closes them as it ends) before the wait,
    // so a long text can never fill a pipe and stall the program.
    result.out = ReadUntil(out[0], "", 10s).text;
    result.errors = ReadUntil(errors[0], "", 10s).text;
    ::close(out[0]);
    ::close(errors[0]);
    result.status = program.WaitFor(10s);
    return result;
}

TEST(SimProgram, HelpListsEveryOptionAndWhatAUserNeeds) {
    const Finished help = RunToEnd({"--help"});
    ASSERT_TRUE(help.status.has_value());
    EXPECT_EQ(WEXITSTATUS(*help.status), 0);
    for (const char* text :
         {"--link PATH", "--state FILE", "--firmware-out FILE", "--nak-block N", "--cancel-block N",
          "--silent", "--stray", "--fragment", "--long-line", "--hangup-after N", "--line-rate BPS",
          "--nak-all", "--garbage-line", "--help",
          // the start command and the receiver's time-outs
          "\"1\" CR LF         starts the firmware receiver", "every 3 s, at most 10 times",
          "1 s\nlate", "10 bad tries", "10 s without a\nvalid block",
          // the state file, the image file, the switches' details
          "holds every setting as a line \"NNN,VVVVV\"", "is replaced by the image",
          "sends the bytes 00 3F FF before the receiver's first NAK and before the ACK of every\n"
          "accepted block, and after the last line of every settings answer",
          "refuses every try of every block with NAK and never cancels",
          "\"281,0\" ESC \"0099\" CR LF",
          "settings lines and \"999,00000\" still change and\nstore the settings",
          "and the program then ends", "lines longer than 256\ncharacters are ignored"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
    }
}

TEST(SimProgram, RefusesBadOptionsWithAClearMessage) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--hangup-after", "-5"},
         "--hangup-after: \"-5\" is not a whole number from 0 to 18446744073709551615"},
        {{"--hangup-after", "18446744073709551616"},
         "--hangup-after: \"18446744073709551616\" is not a whole number from 0 to "
         "18446744073709551615"},
        {{"--nak-block", "0"}, "--nak-block: \"0\" is not a whole number from 1 to 4294967295"},
        {{"--cancel-block", "0"},
         "--cancel-block: \"0\" is not a whole number from 1 to 4294967295"},
        {{"--cancel-block", "4294967296"},
         "--cancel-block: \"4294967296\" is not a whole number from 1 to 4294967295"},
        {{"--line-rate", "0"}, "--line-rate: \"0\" is not a whole number from 1 to 4294967295"},
        {{"--line-rate", "fast"},
         "--line-rate: \"fast\" is not a whole number from 1 to 4294967295"},
        {{"--nak-block", "1.5"}, "--nak-block: \"1.5\" is not a whole number from 1 to 4294967295"},
        {{"--no-such"}, "--no-such"},
    };
    for (const Case& c : cases) {
        const Finished run = RunToEnd(c.arguments);
        ASSERT_TRUE(run.status.has_value()) << c.arguments[0];
        EXPECT_NE(WEXITSTATUS(*run.status), 0) << c.arguments[0];
        EXPECT_EQ(run.out, "") << "no device may be announced";
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
}

// The resident memory of a process in kB, from the kernel's account of it; -1 if unknown.
long ResidentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// A host that sends settings requests as fast as the line takes them, and reads whatever comes,
// must not make the paced printer queue answers without end.
TEST(SimProgram, FloodOfRequestsLeavesItsMemoryFlat) {
    zelmor::test::TempDir dir;
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // The log of every line answered would only fill the disk here.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ChildProcess printer(kProgram, {"--line-rate", "115200"}, -1, out[1], quiet);
    ::close(out[1]);
    ::close(quiet);
    const auto device = ReadUntil(out[0], "\n", 10s);
    ::close(out[0]);
    ASSERT_EQ(device.end, ReadEnd::Found);
    const int fd = OpenRawDevice(device.text.substr(0, device.text.size() - 1));
    ASSERT_GE(fd, 0);

    ASSERT_TRUE(WriteAll(fd, "0,0\r\n"));
    ASSERT_EQ(ReadUntil(fd, "999,00000\r\n", 10s).end, ReadEnd::Found);
    const long before = ResidentKilobytes(printer.Pid());
    ASSERT_GT(before, 0);

    // Two seconds of flood: unbounded, the queue grew by about 90 MB a second at this speed.
    const std::string request = "0,0\r\n";
    std::size_t requests = 0;
    std::size_t answered = 0;
    long highest = before;
    const auto end = SteadyClock::now() + 2s;
    std::string_view unsent;
    while (SteadyClock::now() < end) {
        if (unsent.empty()) {
            unsent = request;
            ++requests;
        }
        const ssize_t written = ::write(fd, unsent.data(), unsent.size());
        if (written > 0) {
            unsent.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        ASSERT_TRUE(errno == EAGAIN || errno == EINTR) << std::strerror(errno);
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, 10);
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            answered += static_cast<std::size_t>(n);
        }
        highest = std::max(highest, ResidentKilobytes(printer.Pid()));
    }
    ::close(fd);
    highest = std::max(highest, ResidentKilobytes(printer.Pid()));
    EXPECT_GT(requests, 10u);
    EXPECT_GT(answered, 10000u);
    EXPECT_LT(highest - before, 4096)
        << "kB: from " << before << " to " << highest << " after " << requests << " requests";
    printer.Signal(SIGTERM);
    EXPECT_TRUE(printer.WaitFor(10s).has_value());
}

} // namespace
} // namespace zelmor::sim

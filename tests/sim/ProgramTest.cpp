// zelmor-printer-sim as a program: started as a child, talked to over the device it names.

#include "tests/sim/LineIo.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sys/wait.h>

namespace zelmor::sim {
namespace {

using namespace std::chrono_literals;
using test::OpenRawDevice;
using test::ReadEnd;
using test::ReadUntil;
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
    const std::regex line(R"(\d{3},\d{5}\r\n)");
    std::size_t lines = 0;
    for (std::size_t at = 0; at < answer.size(); at += 11) {
        EXPECT_TRUE(std::regex_match(answer.substr(at, 11), line)) << answer.substr(at, 11);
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

TEST(SimProgram, HelpListsEveryOption) {
    zelmor::test::TempDir dir;
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ChildProcess help(kProgram, {"--help"}, -1, out[1], -1);
    ::close(out[1]);
    const auto text = ReadUntil(out[0], "", 10s);
    ::close(out[0]);
    const auto status = help.WaitFor(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    for (const char* option :
         {"--link PATH", "--state FILE", "--firmware-out FILE", "--nak-block N", "--cancel-block N",
          "--silent", "--stray", "--fragment", "--long-line", "--hangup-after N", "--line-rate BPS",
          "--help"}) {
        EXPECT_NE(text.text.find(option), std::string::npos) << option;
    }
}

TEST(SimProgram, RefusesBadOptions) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--nak-block", "0"}, {"--line-rate", "fast"}, {"--no-such"}}) {
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ChildProcess program(kProgram, arguments, -1, out[1], null);
        ::close(out[1]);
        ::close(null);
        const auto status = program.WaitFor(10s);
        const auto printed = ReadUntil(out[0], "", 1s);
        ::close(out[0]);
        ASSERT_TRUE(status.has_value()) << arguments[0];
        EXPECT_NE(WEXITSTATUS(*status), 0) << arguments[0];
        EXPECT_EQ(printed.text, "") << "no device may be announced";
    }
}

} // namespace
} // namespace zelmor::sim

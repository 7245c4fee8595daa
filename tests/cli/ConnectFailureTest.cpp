// A port that cannot be opened: exit status 1 and the window's text with the cause, in the
// settings file's language; the cause also goes to the trace file.

#include "tests/cli/CliFixture.h"
#include "tests/support/HoldingProcess.h"
#include "tests/support/PtyPair.h"

#include <csignal>
#include <filesystem>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

using namespace zelmor::test;

namespace {

using ConnectFailure = CliFixture;

struct FailureCase {
    int language;
    std::vector<std::string> arguments;
    std::string message;
};

TEST_F(ConnectFailure, EachCauseIsNamedInTheSettingsFilesLanguage) {
    const std::string missing = "/nonexistent/zelmor-tty";
    const FailureCase cases[] = {
        {1, {"-p", "COM2"}, "Can't Connect To Maintenance: COM2 (" + missing + "): no such device"},
        {0, {"-p", "COM2"}, "通信できませんでした: COM2 (" + missing + "): デバイスがありません"},
        {1, {"-p", missing}, "Can't Connect To Maintenance: " + missing + ": no such device"},
        {1, {"-p", "/dev/null"}, "Can't Connect To Maintenance: /dev/null: not a serial device"},
        {0, {"-p", "/dev/null"}, "通信できませんでした: /dev/null: シリアルデバイスではありません"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string settings = WriteSettings(c.language, "COM2=" + missing + "\n");
        std::vector<std::string> arguments{"settings", "write"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ZelmorResult result = Run(settings, arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "zelmor: " + c.message + "\n");
        EXPECT_EQ(result.out, "");
    }
}

// A pseudo-terminal takes a speed but drops parity; whether the speed changed with it or not,
// the tool names what the device would not take.
TEST_F(ConnectFailure, ALineSettingTheDeviceDroppedIsNamed) {
    PtyPair pty;
    const std::vector<std::vector<std::string>> rows = {
        {"--baud", "19200", "--parity", "even"},
        {"--baud", "9600", "--parity", "even"},
        {"--parity", "odd"},
    };
    const std::string settings = WriteSettings(1);
    for (const auto& row : rows) {
        std::vector<std::string> arguments{"settings", "receive", "-p", pty.SlavePath()};
        arguments.insert(arguments.end(), row.begin(), row.end());
        SCOPED_TRACE(arguments[5]);
        const ZelmorResult result = Run(settings, arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "zelmor: Can't Connect To Maintenance: " + pty.SlavePath() +
                                  ": the device refuses the line settings: parity " + row.back() +
                                  "\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(ConnectFailure, TheTraceFileKeepsTheCause) {
    const std::string settings = WriteSettings(1, "COM2=/nonexistent/zelmor-tty\n");
    const std::string trace = dir.file("trace.txt");
    const ZelmorResult result =
        Run(settings, {"settings", "write", "-p", "COM2", "--trace", trace});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(ReadFile(trace).find("port COM2 (/nonexistent/zelmor-tty): cannot open"),
              std::string::npos)
        << ReadFile(trace);
}

// Runs `settings write` on `device` as an ordinary user, with an English settings file that
// user can read.
ZelmorResult WriteAsOrdinaryUser(const TempDir& dir, const std::string& device) {
    const std::string settings = dir.file("english.ini");
    WriteFile(settings, "[InitialConnect]\nLanguage=1\n");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(settings.c_str(), 0644);
    return RunZelmor(ZELMOR_PROGRAM, {"--ini", settings, "settings", "write", "-p", device},
                     ZelmorProcess::User::Ordinary);
}

TEST_F(ConnectFailure, ADeviceTheUserMayNotOpenNamesTheGroupToJoinOrOnlyRoot) {
    PtyPair pty;
    // As root the test gives the device to a group the ordinary user is not in; joining it
    // would help. Without group access (the only form an ordinary test user can make) only
    // root may open it.
    if (::geteuid() == 0) {
        const group* dialout = ::getgrnam("dialout");
        ASSERT_NE(dialout, nullptr);
        ASSERT_EQ(::chown(pty.SlavePath().c_str(), 0, dialout->gr_gid), 0);
        ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0660), 0);
        const ZelmorResult result = WriteAsOrdinaryUser(dir, pty.SlavePath());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "zelmor: Can't Connect To Maintenance: " + pty.SlavePath() +
                                  ": permission denied (join group dialout)\n");
    }
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), ::geteuid() == 0 ? 0600 : 0), 0);
    const ZelmorResult result = WriteAsOrdinaryUser(dir, pty.SlavePath());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "zelmor: Can't Connect To Maintenance: " + pty.SlavePath() +
                              ": permission denied (only root may open it)\n");
}

TEST_F(ConnectFailure, ADeviceAnotherProgramHoldsIsBusy) {
    PtyPair pty;
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0666), 0);
    // The test holds the device exclusively, as a running program of ours would.
    ASSERT_EQ(::ioctl(pty.SlaveFd(), TIOCEXCL), 0);
    const ZelmorResult result = WriteAsOrdinaryUser(dir, pty.SlavePath());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "zelmor: Can't Connect To Maintenance: " + pty.SlavePath() +
                              ": device busy (another program has it open)\n");
    // Given back, the same device opens and the commit goes out.
    ASSERT_EQ(::ioctl(pty.SlaveFd(), TIOCNXCL), 0);
    const ZelmorResult again = WriteAsOrdinaryUser(dir, pty.SlavePath());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(pty.Read(11), "999,00000\r\n");
}

// The tool's arguments run with `lockDir` as the folder of the UUCP lock files (none: the
// folder does not exist, so only the advisory lock and the exclusive open hold).
std::vector<std::string> WithLockFolder(const std::string& lockDir,
                                        std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"ZELMOR_LOCK_DIR=" + lockDir, ZELMOR_PROGRAM});
    return arguments;
}

class DeviceLocks : public CliFixture {
protected:
    DeviceLocks() { KeepFromChildren(pty); }

    ZelmorResult Write(const std::string& lockDir) {
        return RunZelmor(FindOnPath("env"),
                         WithLockFolder(lockDir, {"--ini", WriteSettings(1), "settings", "write",
                                                  "-p", pty.SlavePath()}));
    }
    [[nodiscard]] std::string Busy(const std::string& holder) const {
        return "zelmor: Can't Connect To Maintenance: " + pty.SlavePath() + ": device busy (" +
               holder + ")\n";
    }
    [[nodiscard]] std::string LockDir() const { return dir.file("lock"); }
    [[nodiscard]] std::string LockPath() const {
        return LockDir() + "/LCK..pts_" + pty.SlavePath().substr(std::string("/dev/pts/").size());
    }
    [[nodiscard]] static std::string LockText(int pid) {
        char text[32];
        std::snprintf(text, sizeof text, "%10d\n", pid);
        return text;
    }

    PtyPair pty;
};

// A terminal program that reads the line without any lock would take the printer's answers:
// the tool refuses and names it; once it is gone the same device opens.
TEST_F(DeviceLocks, AProgramThatHasTheDeviceOpenWithoutALockIsNamed) {
    std::filesystem::create_directory(LockDir());
    {
        HoldingProcess other(pty.SlavePath());
        ASSERT_TRUE(other.Started());
        const ZelmorResult result = Write(LockDir());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, Busy("open in sleep, process " + std::to_string(other.Pid())));
        EXPECT_FALSE(std::filesystem::exists(LockPath())) << "a refused open keeps no lock";
    }
    const ZelmorResult again = Write(LockDir());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(pty.Read(11), "999,00000\r\n");
    EXPECT_FALSE(std::filesystem::exists(LockPath())) << "the lock is given back at the end";
}

// Another serial program's lock file keeps the tool away even though that program has not
// opened the device; a lock whose program is gone is removed and the tool goes on.
TEST_F(DeviceLocks, AnotherProgramsLockFileIsHonouredAndAStaleOneRemoved) {
    std::filesystem::create_directory(LockDir());
    HoldingProcess other("/dev/null");
    ASSERT_TRUE(other.Started());
    WriteFile(LockPath(), LockText(other.Pid()));
    const ZelmorResult refused = Write(LockDir());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, Busy("sleep, process " + std::to_string(other.Pid()) +
                                ", holds the lock " + LockPath()));
    EXPECT_EQ(ReadFile(LockPath()), LockText(other.Pid())) << "their lock stays";

    WriteFile(LockPath(), LockText(EndedProcessId()));
    const ZelmorResult stale = Write(LockDir());
    EXPECT_EQ(stale.status, 0) << stale.err;
    EXPECT_EQ(pty.Read(11), "999,00000\r\n");
    EXPECT_FALSE(std::filesystem::exists(LockPath()));
}

// A second run of the tool sees the first one's locks, with the lock folder and (where it
// cannot be written) without it, and names the first; the first gives them back at its end.
TEST_F(DeviceLocks, ASecondRunOfTheToolSeesTheFirst) {
    std::filesystem::create_directory(LockDir());
    const std::string image = dir.file("image.bin");
    WriteFile(image, std::string(200, 'A'));
    const struct {
        std::string lockDir;
        bool lockFile;
    } rows[] = {{LockDir(), true}, {dir.file("not-there"), false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lockDir);
        // The first waits for the printer's first answer, which never comes.
        ZelmorProcess first(
            FindOnPath("env"),
            WithLockFolder(row.lockDir, {"--ini", WriteSettings(1), "firmware", "load", "-p",
                                         pty.SlavePath(), image, "--reply-timeout", "60"}));
        ASSERT_EQ(pty.ReadUntil("1\r\n"), "1\r\n");
        const int firstPid = first.Pid();
        const ZelmorResult second = Write(row.lockDir);
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.err,
                  Busy(row.lockFile ? "zelmor, process " + std::to_string(firstPid) +
                                          ", holds the lock " + LockPath()
                                    : "open in zelmor, process " + std::to_string(firstPid)));
        EXPECT_EQ(std::filesystem::exists(LockPath()), row.lockFile);
        first.Signal(SIGINT);
        EXPECT_EQ(first.Wait(std::chrono::seconds(20)).status, 130);
        EXPECT_FALSE(std::filesystem::exists(LockPath()));
    }
}

} // namespace

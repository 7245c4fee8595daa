// The device's locks as the other serial programs of the system see them: the UUCP lock file,
// the processes that have the device open, and the termios driver that takes both, each
// against a second real process.

#include "platform/comm/DeviceLock.h"

#include "platform/comm/TermiosDriver.h"
#include "tests/support/HoldingProcess.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmor::comm {
namespace {

using test::HoldingProcess;
using test::PtyPair;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The expected UUCP lock name for the pty's slave: "LCK..pts_" followed by what comes after
// /dev/pts/, so /dev/pts/3 gives LCK..pts_3.
std::string PtsName(const PtyPair& pty) {
    return "LCK..pts_" + pty.SlavePath().substr(std::string("/dev/pts/").size());
}

// The lock content the tests expect: the pid right-aligned in ten characters and a newline, so pid
// 42 gives eight spaces, then 42, then a newline.
std::string LockText(int pid) {
    char text[32];
    std::snprintf(text, sizeof text, "%10d\n", pid);
    return text;
}

TEST(UucpLockName, TheDeviceBelowDevWithSlashesAsUnderscores) {
    PtyPair pty;
    TempDir dir;
    const std::string link = dir.file("printer");
    std::filesystem::create_symlink(pty.SlavePath(), link);
    EXPECT_EQ(UucpLockName(pty.SlavePath()), PtsName(pty));
    // A name that leads to the device locks the device, not the name.
    EXPECT_EQ(UucpLockName(link), PtsName(pty));
    EXPECT_EQ(UucpLockName("/dev/null"), "LCK..null");
    // A path to nothing has no device and so gets an empty lock name.
    EXPECT_EQ(UucpLockName(dir.file("missing")), "");
}

TEST(UucpLockFolder, AnAbsoluteFolderFromTheEnvironmentElseRunLock) {
    // Builds an environment lookup that answers only ZELMOR_LOCK_DIR, so UucpLockFolder sees
    // exactly the one value under test.
    const auto with = [](std::optional<std::string> value) {
        return UucpLockFolder([value](const char* name) -> std::optional<std::string> {
            return std::string_view(name) == "ZELMOR_LOCK_DIR" ? value : std::nullopt;
        });
    };
    EXPECT_EQ(with("/var/lock"), "/var/lock");
    EXPECT_EQ(with(std::nullopt), "/run/lock");
    // An empty value and a relative one are both ignored in favour of /run/lock, the same as an
    // unset variable.
    EXPECT_EQ(with(""), "/run/lock");
    EXPECT_EQ(with("relative/lock"), "/run/lock");
}

class UucpLockTest : public ::testing::Test {
protected:
    // The pty's lock file inside the test's temporary folder, which the tests pass as the lock
    // folder instead of a system one.
    [[nodiscard]] std::string LockPath() const { return dir.file(PtsName(pty)); }
    PtyPair pty;
    TempDir dir;
};

TEST_F(UucpLockTest, TakenAsTenDigitsAndALineEndAndRemovedOnRelease) {
    UucpLock lock;
    DeviceHolder holder;
    // Take is given the lock folder, the device, the pid to write and a holder to fill if the lock
    // belongs to someone else.
    ASSERT_EQ(lock.Take(dir.path().string(), pty.SlavePath(), ::getpid(), holder),
              UucpLock::Result::Taken);
    EXPECT_EQ(lock.Path(), LockPath());
    EXPECT_EQ(ReadFile(LockPath()), LockText(::getpid()));
    struct stat info {};
    ASSERT_EQ(::stat(LockPath().c_str(), &info), 0);
    // Mode 0644 lets other programs read the pid in the file.
    EXPECT_EQ(info.st_mode & 0777, 0644U);
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    lock.Release();
    EXPECT_FALSE(std::filesystem::exists(LockPath()));
}

TEST_F(UucpLockTest, ALockOfARunningProgramIsHeldAndNamesIt) {
    HoldingProcess other(pty.SlavePath());
    ASSERT_TRUE(other.Started());
    // A lock file naming a live process that has the device open: Take reports Held and fills the
    // holder with that pid and its program, sleep.
    WriteFile(LockPath(), LockText(other.Pid()));
    UucpLock lock;
    DeviceHolder holder;
    EXPECT_EQ(lock.Take(dir.path().string(), pty.SlavePath(), ::getpid(), holder),
              UucpLock::Result::Held);
    EXPECT_EQ(holder, (DeviceHolder{other.Pid(), "sleep"}));
    EXPECT_EQ(lock.Path(), LockPath());
    lock.Release();
    // Theirs stays.
    EXPECT_EQ(ReadFile(LockPath()), LockText(other.Pid()));
}

TEST_F(UucpLockTest, AStaleLockIsReplacedAndAnUnreadableOneHonoured) {
    struct Case {
        const char* name;
        std::string content;
        UucpLock::Result result;
    };
    // A pid of a process that has ended makes the lock stale, so Take replaces it with ours. Text
    // with no number and an empty file are both honoured as Held. In all three cases no live
    // process is named, so the holder's pid stays 0.
    const Case cases[] = {
        {"a process that ended", LockText(test::EndedProcessId()), UucpLock::Result::Taken},
        {"no number", "garbage\n", UucpLock::Result::Held},
        {"empty, perhaps being written", "", UucpLock::Result::Held},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(LockPath(), c.content);
        UucpLock lock;
        DeviceHolder holder;
        EXPECT_EQ(lock.Take(dir.path().string(), pty.SlavePath(), ::getpid(), holder), c.result);
        // After Taken the file holds our pid; otherwise its content is unchanged.
        EXPECT_EQ(ReadFile(LockPath()),
                  c.result == UucpLock::Result::Taken ? LockText(::getpid()) : c.content);
        EXPECT_EQ(holder.pid, 0);
    }
}

TEST_F(UucpLockTest, ReleaseLeavesALockThatReplacedOurs) {
    UucpLock lock;
    DeviceHolder holder;
    ASSERT_EQ(lock.Take(dir.path().string(), pty.SlavePath(), ::getpid(), holder),
              UucpLock::Result::Taken);
    // Another program judged ours stale and took it.
    WriteFile(LockPath(), LockText(1));
    // Release removes the file only while it still names this process. Here it names pid 1, so the
    // file stays.
    lock.Release();
    EXPECT_EQ(ReadFile(LockPath()), LockText(1));
}

TEST_F(UucpLockTest, AFolderThatCannotBeWrittenTakesNoLock) {
    UucpLock lock;
    DeviceHolder holder;
    // A lock folder that does not exist gives NoFolder, and no lock path is recorded.
    EXPECT_EQ(lock.Take(dir.file("missing"), pty.SlavePath(), ::getpid(), holder),
              UucpLock::Result::NoFolder);
    EXPECT_EQ(lock.Path(), "");
}

TEST(FindDeviceHolders, AProcessWithTheDeviceOpenButNotTheFarEndNorItself) {
    PtyPair pty;
    test::KeepFromChildren(pty);
    // This process has both sides open: it is the far end, and itself besides.
    EXPECT_TRUE(FindDeviceHolders(pty.SlavePath(), 0).empty());
    EXPECT_TRUE(FindDeviceHolders(pty.SlavePath(), ::getpid()).empty());
    HoldingProcess other(pty.SlavePath());
    ASSERT_TRUE(other.Started());
    // Only the child that opened the slave is reported, with its program name.
    EXPECT_EQ(FindDeviceHolders(pty.SlavePath(), ::getpid()),
              (std::vector<DeviceHolder>{{other.Pid(), "sleep"}}));
    PtyPair elsewhere;
    // A new pty that no other process has open gives an empty list, so the search matches the
    // device itself and not any pty.
    EXPECT_TRUE(FindDeviceHolders(elsewhere.SlavePath(), ::getpid()).empty());
}

// The driver takes every lock and is refused by any of another program's, naming it.
class LockedOpen : public ::testing::Test {
protected:
    LockedOpen() { test::KeepFromChildren(pty); }

    [[nodiscard]] TermiosDriver Driver() const {
        PortDevices devices;
        devices.Set("COM1", pty.SlavePath());
        // COM1 maps to the pty's slave, and the temporary folder is the lock folder, so locks land
        // where the tests read them.
        return TermiosDriver(devices, DeviceLocking{dir.path().string()});
    }
    [[nodiscard]] std::string LockPath() const { return dir.file(PtsName(pty)); }

    PtyPair pty;
    TempDir dir;
};

TEST_F(LockedOpen, TheLockFileIsOursWhileOpenAndGoneAfterTheClose) {
    TermiosDriver driver = Driver();
    ASSERT_TRUE(driver.Open("COM1"));
    EXPECT_EQ(ReadFile(LockPath()), LockText(::getpid()));
    TermiosDriver second = Driver();
    // A second driver, even in the same process, is refused as Busy, and the failure names the
    // lock file. After the first driver closes, the file is gone and the second one opens.
    EXPECT_FALSE(second.Open("COM1"));
    EXPECT_EQ(second.LastOpenFailure().cause, OpenCause::Busy);
    EXPECT_EQ(second.LastOpenFailure().lockFile, LockPath());
    driver.Close();
    EXPECT_FALSE(std::filesystem::exists(LockPath()));
    ASSERT_TRUE(second.Open("COM1"));
}

TEST_F(LockedOpen, ADeviceAnotherProgramHasOpenWithoutALockIsRefusedAndNamed) {
    HoldingProcess other(pty.SlavePath());
    ASSERT_TRUE(other.Started());
    TermiosDriver driver = Driver();
    EXPECT_FALSE(driver.Open("COM1"));
    const OpenFailure failure = driver.LastOpenFailure();
    EXPECT_EQ(failure.cause, OpenCause::Busy);
    EXPECT_EQ(failure.holders, (std::vector<DeviceHolder>{{other.Pid(), "sleep"}}));
    // There is no lock file here, so the failure lists the process that has the device open, and
    // the English text names its program and pid.
    EXPECT_EQ(OpenFailureText(failure, false, Language::English),
              "device busy (open in sleep, process " + std::to_string(other.Pid()) + ")");
    // The refused open leaves no lock behind.
    EXPECT_FALSE(std::filesystem::exists(LockPath()));
}

// Short of descriptors, the search for other programs cannot look at them all; the device must
// then stay closed, not open as if nobody held it. The soft limit is lowered for each open alone,
// from the descriptors already in use upwards until there are enough to name the holder, and put
// back before anything else runs.
TEST_F(LockedOpen, NoLimitOnDescriptorsOpensADeviceAnotherProgramHolds) {
    HoldingProcess other(pty.SlavePath());
    ASSERT_TRUE(other.Started());
    rlimit usual{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &usual), 0);
    // The outcome once the holder is found: cause Busy, error EBUSY, and the holder's pid.
    const std::string namedText = "cause " + std::to_string(static_cast<int>(OpenCause::Busy)) +
                                  " error " + std::to_string(EBUSY) + " held by " +
                                  std::to_string(other.Pid());
    std::string said;
    // Raises the allowance one descriptor at a time, from those in use up to 64 more, until the
    // failure names the holder. Every pass must still refuse the open, whatever it reports.
    for (rlim_t extra = 0; extra < 64 && said != namedText; ++extra) {
        SCOPED_TRACE(extra);
        TermiosDriver driver = Driver();
        // Counted after the driver has made its own descriptors: those the open starts with.
        const auto inUse = static_cast<rlim_t>(
            std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
        // Only the soft limit is lowered. The hard limit is kept, so the limit can be raised back
        // afterwards without privilege.
        const rlimit low{inUse + extra, usual.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        const bool opened = driver.Open("COM1");
        // The limit is restored straight after Open and before any assertion can end the test, so
        // a failure never leaves it low for later tests.
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
        ASSERT_FALSE(opened) << "opened a device another program holds";
        const OpenFailure failure = driver.LastOpenFailure();
        said = "cause " + std::to_string(static_cast<int>(failure.cause)) + " error " +
               std::to_string(failure.error) + " held by";
        for (const DeviceHolder& holder : failure.holders) {
            said += " " + std::to_string(holder.pid);
        }
    }
    // If even 64 extra descriptors never named the holder, this fails.
    EXPECT_EQ(said, namedText) << "with enough descriptors the holder is named";
}

TEST_F(LockedOpen, AnotherProgramsLockFileRefusesTheOpenAStaleOneIsReplaced) {
    // The other process holds /dev/null, not the pty, so only the lock file can refuse this open.
    HoldingProcess other("/dev/null");
    ASSERT_TRUE(other.Started());
    WriteFile(LockPath(), LockText(other.Pid()));
    TermiosDriver driver = Driver();
    EXPECT_FALSE(driver.Open("COM1"));
    const OpenFailure failure = driver.LastOpenFailure();
    EXPECT_EQ(failure.cause, OpenCause::Busy);
    EXPECT_EQ(OpenFailureText(failure, false, Language::English),
              "device busy (sleep, process " + std::to_string(other.Pid()) + ", holds the lock " +
                  LockPath() + ")");
    // The refused open leaves the other program's lock file as it was.
    EXPECT_EQ(ReadFile(LockPath()), LockText(other.Pid()));

    // The lock now names a process that has ended, so it is stale: the same driver opens the
    // device and writes its own pid.
    WriteFile(LockPath(), LockText(test::EndedProcessId()));
    ASSERT_TRUE(driver.Open("COM1"));
    EXPECT_EQ(ReadFile(LockPath()), LockText(::getpid()));
}

TEST_F(LockedOpen, WithoutAWritableLockFolderTheAdvisoryLockStillHolds) {
    PortDevices devices;
    devices.Set("COM1", pty.SlavePath());
    // The missing lock folder means no lock file. The open still succeeds, and a second driver is
    // still refused as Busy by the lock on the device itself.
    TermiosDriver driver(devices, DeviceLocking{dir.file("missing")});
    ASSERT_TRUE(driver.Open("COM1"));
    TermiosDriver second(devices, DeviceLocking{dir.file("missing")});
    EXPECT_FALSE(second.Open("COM1"));
    EXPECT_EQ(second.LastOpenFailure().cause, OpenCause::Busy);
}

} // namespace
} // namespace zelmor::comm

// The cause of a failed open in words, as the window's detail text and the command-line tool
// show it, in both languages.

#include "platform/comm/OpenFailure.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

namespace zelmor::comm {
namespace {

// Fills every field of an OpenFailure, with the device path fixed at "/dev/x". The trailing fields
// default to empty strings and WhoMayOpen::Group, so most cases give only a cause and an errno.
OpenFailure Failure(OpenCause cause, int error, std::string group = {},
                    WhoMayOpen mayOpen = WhoMayOpen::Group, std::string detail = {},
                    std::string owner = {}, std::string setting = {}) {
    OpenFailure failure;
    failure.cause = cause;
    failure.error = error;
    failure.devicePath = "/dev/x";
    failure.group = std::move(group);
    failure.mayOpen = mayOpen;
    failure.detail = std::move(detail);
    failure.owner = std::move(owner);
    failure.setting = std::move(setting);
    return failure;
}

// One expectation: the language code, the failure, whether it concerns the parallel port, and the
// exact text wanted.
struct TextCase {
    int language;
    OpenFailure failure;
    bool parallel;
    const char* text;
};

// Going by the expected texts, language code 1 gives English and 0 gives Japanese. With no group
// named, the permission hint falls back to dialout. With WhoMayOpen::Root the group is not shown.
// An Other cause shows the system's own wording for its errno, and a refused setting follows the
// text after ": ". With WhoMayOpen::Group, an owner's name ("kiosk") is not shown.
TEST(OpenFailureText, EachCauseInBothLanguages) {
    const TextCase cases[] = {
        {1, Failure(OpenCause::NoDevice, ENOENT), false, "no such device"},
        {1, Failure(OpenCause::Busy, EBUSY), false, "device busy (another program has it open)"},
        {1, Failure(OpenCause::PermissionDenied, EACCES, "uucp"), false,
         "permission denied (join group uucp)"},
        {1, Failure(OpenCause::PermissionDenied, EACCES), false,
         "permission denied (join group dialout)"},
        {1, Failure(OpenCause::PermissionDenied, EACCES, "tty", WhoMayOpen::Root), false,
         "permission denied (only root may open it)"},
        {1, Failure(OpenCause::NotSerial, ENOTTY), false, "not a serial device"},
        {1, Failure(OpenCause::Other, EROFS), false, "Read-only file system"},
        {1, Failure(OpenCause::None, 0), false, "the port did not open"},
        {0, Failure(OpenCause::None, 0), false, "ポートを開けませんでした"},
        {1, Failure(OpenCause::TooManyFiles, EMFILE), false,
         "too many open files (no file descriptor left)"},
        {0, Failure(OpenCause::TooManyFiles, ENFILE), false,
         "開いているファイルが多すぎます（ファイル記述子が足りません）"},
        {1, Failure(OpenCause::NotAPortName, 0), false, "not a port name (COM1 to COM8)"},
        {0, Failure(OpenCause::NotAPortName, 0), false, "ポート名ではありません（COM1～COM8）"},
        {1, Failure(OpenCause::LineSettings, 0), false, "the device refuses the line settings"},
        {1, Failure(OpenCause::LineSettings, 0, {}, WhoMayOpen::Group, {}, {}, "parity even"),
         false, "the device refuses the line settings: parity even"},
        {0, Failure(OpenCause::LineSettings, 0, {}, WhoMayOpen::Group, {}, {}, "data bits 7"),
         false, "デバイスが通信設定を受け付けません: data bits 7"},
        {1, Failure(OpenCause::PermissionDenied, EACCES, "tty", WhoMayOpen::Owner, {}, "kiosk"),
         false, "permission denied (only its owner, kiosk, may open it)"},
        {0, Failure(OpenCause::PermissionDenied, EACCES, "tty", WhoMayOpen::Owner, {}, "kiosk"),
         false, "アクセスが許可されていません（所有者 kiosk だけが開けます）"},
        {1, Failure(OpenCause::PermissionDenied, EACCES, "tty", WhoMayOpen::Root, {}, "root"),
         false, "permission denied (only root may open it)"},
        {1, Failure(OpenCause::PermissionDenied, EACCES, "uucp", WhoMayOpen::Group, {}, "kiosk"),
         false, "permission denied (join group uucp)"},
        {1, Failure(OpenCause::None, 0), true, "the parallel port cannot be used"},
        {1,
         Failure(OpenCause::WinIoMissing, 0, {}, WhoMayOpen::Group,
                 "/opt/z/libWinIo.so: not found"),
         true,
         "the parallel port library libWinIo.so is missing or incomplete: "
         "/opt/z/libWinIo.so: not found"},
        {1, Failure(OpenCause::ParallelNotClaimable, 0), true,
         "the parallel port cannot be claimed"},
        {0, Failure(OpenCause::NoDevice, ENOENT), false, "デバイスがありません"},
        {0, Failure(OpenCause::PermissionDenied, EACCES, "dialout"), false,
         "アクセスが許可されていません（グループ dialout に参加してください）"},
        {0, Failure(OpenCause::PermissionDenied, EACCES, "tty", WhoMayOpen::Root), false,
         "アクセスが許可されていません（root だけが開けます）"},
        {0, Failure(OpenCause::Busy, EBUSY), false, "デバイスは他のプログラムが使用中です"},
        {0, Failure(OpenCause::WinIoMissing, 0), true,
         "パラレルポートのライブラリ libWinIo.so がないか、不完全です"},
        {0,
         Failure(OpenCause::ParallelNotClaimable, 0, {}, WhoMayOpen::Group, "/dev/parport1: busy"),
         true, "パラレルポートを確保できません: /dev/parport1: busy"},
    };
    // There is no trace here, so a failing case is told apart only by the two texts gtest prints.
    for (const TextCase& c : cases) {
        EXPECT_EQ(OpenFailureText(c.failure, c.parallel, LanguageFromCode(c.language)), c.text);
    }
}

// Who keeps a busy device: the holder of its lock file, else every process that has it open;
// a name holding the marks of the template stays as it is.
TEST(OpenFailureText, ABusyDeviceNamesItsHolders) {
    // Builds a Busy failure with the given holders, each given as {process id, name}, and an
    // optional lock file path.
    const auto busy = [](std::vector<DeviceHolder> holders, std::string lockFile = {}) {
        OpenFailure failure = Failure(OpenCause::Busy, EBUSY);
        failure.holders = std::move(holders);
        failure.lockFile = std::move(lockFile);
        return failure;
    };
    // Several holders are joined with "; " in English and "、" in Japanese. A holder beside a lock
    // file is said to hold it. A holder with process 0 and no name is not shown, leaving only the
    // lock file.
    const TextCase cases[] = {
        {1, busy({{812, "ModemManager"}}), false,
         "device busy (open in ModemManager, process 812)"},
        {1, busy({{12, "cat"}, {13, "%2%1"}}), false,
         "device busy (open in cat, process 12; %2%1, process 13)"},
        {1, busy({{40, "minicom"}}, "/run/lock/LCK..ttyUSB0"), false,
         "device busy (minicom, process 40, holds the lock /run/lock/LCK..ttyUSB0)"},
        {1, busy({{0, ""}}, "/run/lock/LCK..ttyUSB0"), false,
         "device busy (locked by /run/lock/LCK..ttyUSB0)"},
        {0, busy({{12, "cat"}, {13, "sleep"}}), false,
         "デバイスは他のプログラムが使用中です（cat（プロセス 12）、sleep（プロセス "
         "13）が開いています）"},
        {0, busy({{40, "minicom"}}, "/run/lock/LCK..ttyUSB0"), false,
         "デバイスは他のプログラムが使用中です（minicom（プロセス 40）がロック "
         "/run/lock/LCK..ttyUSB0 を持っています）"},
        {0, busy({{0, ""}}, "/run/lock/LCK..ttyUSB0"), false,
         "デバイスは他のプログラムが使用中です（ロック /run/lock/LCK..ttyUSB0 があります）"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OpenFailureText(c.failure, c.parallel, LanguageFromCode(c.language)), c.text);
    }
}

// The port, its device when the failure names another, and the cause, as the window and the
// tool say it.
TEST(OpenFailureText, APortsFailureNamesItsDeviceOnlyWhereThereIsAnother) {
    // Each row gives the port name the user chose, the device the failure names, and the text. The
    // device is shown in parentheses only when it is not empty and differs from the port name.
    const struct {
        const char* name;
        const char* device;
        const char* text;
    } rows[] = {
        {"COM1", "/dev/ttyUSB0", "COM1 (/dev/ttyUSB0): no such device"},
        {"COM1", "", "COM1: no such device"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0: no such device"},
    };
    for (const auto& row : rows) {
        // Failure sets "/dev/x"; each row overrides it, including with an empty path.
        OpenFailure failure = Failure(OpenCause::NoDevice, ENOENT);
        failure.devicePath = row.device;
        EXPECT_EQ(PortFailureText(row.name, failure, false, Language::English), row.text);
    }
}

// Joining the owning group helps only where the group may read and write the device; otherwise
// its owner may open it, or root alone when the owner is root or the mode denies the owner too.
TEST(OpenFailureText, WhoMayOpenFollowsTheModeAndTheOwner) {
    // FillPermissionCause is run against a real file that the test's user owns, with the mode
    // changed for each row, so who may open it is judged from the file's actual mode and owner.
    test::TempDir dir;
    const std::string device = dir.file("device");
    test::WriteFile(device, "");
    // The test's user owns the file: as root, an owner that may open it is root, so root alone.
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const std::string me = user->pw_name;
    // Rows give the mode, whether the group lacks read or write, and whether an owner is named.
    // 0660 and 0666 let the group read and write. 0600, 0640 and 0620 each deny the group one of
    // them. 0000 denies the owner too, so no owner is named.
    const struct {
        mode_t mode;
        bool groupDenied;
        bool owner; // the owner may open it, so it is named
    } rows[] = {{0660, false, true}, {0600, true, true},  {0640, true, true},
                {0620, true, true},  {0666, false, true}, {0000, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        ASSERT_EQ(::chmod(device.c_str(), row.mode), 0);
        OpenFailure failure = Failure(OpenCause::PermissionDenied, EACCES);
        failure.devicePath = device;
        FillPermissionCause(failure);
        // Group when the group may read and write. Otherwise Owner, if an owner is named and the
        // test is not running as root. Otherwise Root: as root, mode 0600 expects Root because the
        // owner is root.
        const WhoMayOpen expected = !row.groupDenied            ? WhoMayOpen::Group
                                    : row.owner && me != "root" ? WhoMayOpen::Owner
                                                                : WhoMayOpen::Root;
        EXPECT_EQ(failure.mayOpen, expected);
        // The group is filled in whatever the mode, and must match DeviceGroup's own answer for
        // the file.
        EXPECT_EQ(failure.group, DeviceGroup(device));
        EXPECT_FALSE(failure.group.empty());
        EXPECT_EQ(!failure.owner.empty(), row.owner);
    }
}

} // namespace
} // namespace zelmor::comm

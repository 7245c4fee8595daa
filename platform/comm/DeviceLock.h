#pragma once

#include "platform/profile/SettingsLocation.h"

#include <string>
#include <vector>

namespace zelmor::comm {

// A process that has a device open, as fuser finds it.
struct DeviceHolder {
    int pid = 0;      // 0: not known (a lock file that names no process)
    std::string name; // the process's command name, control characters shown as '?'
    bool operator==(const DeviceHolder&) const = default;
};

// How a serial device is taken, besides the exclusive open and the advisory lock that every
// open takes.
struct DeviceLocking {
    // The folder of the UUCP lock files (LCK..ttyUSB0) that minicom, picocom and other serial
    // programs honour; empty: none is taken or looked at.
    std::string uucpFolder;
};

// The system's folder of UUCP lock files: $ZELMOR_LOCK_DIR when set to an absolute path (a test,
// or a system that keeps them in /var/lock), else /run/lock.
[[nodiscard]] std::string UucpLockFolder(const profile::EnvironmentLookup& environment);

// The locking the programs use: UucpLockFolder of the process's environment.
[[nodiscard]] DeviceLocking SystemDeviceLocking();

// The name of a process from its number, control characters shown as '?'; empty when the
// process is gone or cannot be looked at.
[[nodiscard]] std::string ProcessName(int pid);

// The processes other than `ownPid` that have `devicePath` open, found as fuser does: each
// descriptor in /proc/*/fd that is the same character device. A process that also holds the
// other side of the same pseudo-terminal is the line's far end (a printer played by a program,
// which keeps its side open) and not counted. Processes of other users are found only by root.
// When this process could not look (no descriptor or memory left), `lookError` (when given) holds
// the error and the list is empty.
[[nodiscard]] std::vector<DeviceHolder> FindDeviceHolders(const std::string& devicePath, int ownPid,
                                                          int* lookError = nullptr);

// The file name of the UUCP lock of `devicePath` with symlinks resolved: the path below /dev
// with '/' as '_' (LCK..ttyUSB0, LCK..pts_3); empty when the path does not resolve.
[[nodiscard]] std::string UucpLockName(const std::string& devicePath);

// A UUCP lock file: the owner's process number as ten ASCII digits and a line end, made in one
// step (a link of a complete file) so that another program never reads half of it. A lock
// whose process is gone is removed; one that names no process is honoured (it may be a lock
// being written by a program that does not write it in one step).
class UucpLock {
public:
    enum class Result {
        Taken,    // the lock is this process's until Release
        Held,     // another process holds it (see the holder)
        NoFolder, // the folder is missing or not writable: no lock can be taken
    };

    UucpLock() = default;
    ~UucpLock();
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;

    // Takes the lock of `devicePath` in `folder` for process `ownPid`. On Held, `holder` is the
    // process named by the lock (pid 0 when it names none).
    [[nodiscard]] Result Take(const std::string& folder, const std::string& devicePath, int ownPid,
                              DeviceHolder& holder);

    // Removes the lock file if it is still this process's; harmless when none is held.
    void Release();

    // The lock file's path: the one held, or after Held the one that is held by another.
    [[nodiscard]] const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    int m_pid = 0;
    bool m_held = false;
};

} // namespace zelmor::comm

#pragma once

#include "platform/comm/DeviceLock.h"
#include "platform/text/Language.h"

#include <string>
#include <vector>

namespace zelmor::comm {

// Why a port could not be opened, in the terms a user can act on.
enum class OpenCause {
    None,                 // the last open succeeded, or none was tried
    NoDevice,             // the name maps to no device, or the device does not exist
    Busy,                 // another program holds the device
    PermissionDenied,     // the user may not open the device (see OpenFailure::group)
    NotSerial,            // the device is not a terminal
    LineSettings,         // the device refused or dropped a line setting (see OpenFailure::setting)
    Other,                // any other refusal; OpenFailure::error tells which
    WinIoMissing,         // the parallel port's library is absent or incomplete
    ParallelNotClaimable, // the parallel port's library could not claim the port
    NotParallel,          // the device is not a parallel port (a file, a terminal, /dev/null)
    TooManyFiles,         // the process or the system has no file descriptor left
    NotAPortName,         // the name is none of COM1..COM8 (COM0, COM01)
};

// Who may open a device that refused this user: its group's members, its owner alone, or root
// alone.
enum class WhoMayOpen { Group, Owner, Root };

struct OpenFailure {
    OpenCause cause = OpenCause::None;
    int error = 0;          // errno of the step that failed; 0 when none applies
    std::string devicePath; // the device the port name mapped to; empty when none
    std::string group;      // PermissionDenied: the group that owns the device, when known
    // PermissionDenied: who may open it; a device that grants its group nothing opens for its
    // owner (named in `owner`) and root, or for root alone.
    WhoMayOpen mayOpen = WhoMayOpen::Group;
    std::string owner;   // PermissionDenied: the user that owns the device, when known and the
                         // mode lets that user open it
    std::string setting; // LineSettings: the setting the device dropped ("parity even"), when
                         // it took the change without error; empty when it refused it
    std::string detail;  // the parallel port library's own words, when it gave any
    // Busy: the processes that have the device open, or the one that holds its lock file.
    std::vector<DeviceHolder> holders;
    std::string lockFile; // Busy: the UUCP lock file that another process holds
};

// The cause that an errno of open() or of the first calls on the device stands for.
[[nodiscard]] OpenCause OpenCauseOf(int error);

// The name of the group that owns `path`: the group a user joins to reach the device. Empty
// when the file cannot be looked at or its group has no name.
[[nodiscard]] std::string DeviceGroup(const std::string& path);

// Fills the group and owner of a PermissionDenied failure of `failure.devicePath`, and whether
// joining the group would help at all (a device without read and write for its group opens for
// its owner and root only).
void FillPermissionCause(OpenFailure& failure);

// Whether `path` can be opened now: opens it without taking it, changing its settings or making
// it the controlling terminal, and closes it again. Cause None when it can (and, with
// `mustBeTerminal`, it is a terminal). A device that another program holds exclusively is Busy
// only for an ordinary user.
// With `mustBeParallel`, only a parallel port's device (lp or parport) counts: any other that
// opens is NotParallel.
[[nodiscard]] OpenFailure ProbeDevice(const std::string& path, bool mustBeTerminal = true,
                                      bool mustBeParallel = false);

// The cause of `failure` in words, Japanese for language 0 and English for every other value:
// "no such device", "permission denied (join group dialout)". The window's detail text and the
// command-line tool both show this. Cause None stands for a port that did not open for a reason
// not known here: it claims no cause that was not found.
[[nodiscard]] std::string OpenFailureText(const OpenFailure& failure, bool parallel,
                                          Language language);

// The port `name` that did not open, its device and the cause: "COM1 (/dev/ttyUSB0): no such
// device", as the window's failure box and the tool both say it. The device is left out when the
// failure names none or it is `name` itself (a device path given as the port).
[[nodiscard]] std::string PortFailureText(const std::string& name, const OpenFailure& failure,
                                          bool parallel, Language language);

// What a user refused a device (PermissionDenied) can do about it, as OpenFailureText says it
// in brackets: "join group dialout", "only root may open it". The trace output says it in the
// same words.
[[nodiscard]] std::string PermissionHint(const OpenFailure& failure, Language language);

} // namespace zelmor::comm

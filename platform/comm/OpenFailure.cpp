/*
 * Turns the outcome of opening a port into an OpenFailure and then into the words a user reads.
 * ProbeDevice opens the device briefly, reads whether it is a terminal or a parallel device, and
 * closes it again. Each errno goes through OpenCauseOf, and a permission refusal also goes through
 * FillPermissionCause, which looks at the device node's mode, group and owner. OpenFailureText
 * picks the catalogue text for the cause in the chosen language: BusyText builds it from the
 * failure's holders and lock file, which ProbeDevice never fills, and PermissionHint adds the
 * advice in brackets. PortFailureText puts the port and its device in front.
 */
#include "platform/comm/OpenFailure.h"

#include "platform/text/Catalogue.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace zelmor::comm {

// An error of 0 gives None, so a call that succeeded passes through unchanged. Any errno not
// listed gives Other, whose text is the C library's message for the saved error.
OpenCause OpenCauseOf(int error) {
    switch (error) {
    case 0:
        return OpenCause::None;
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
    case EIO: // a serial node without its hardware, a pseudo-terminal whose other side is gone
        return OpenCause::NoDevice;
    case EBUSY:
        return OpenCause::Busy;
    case EACCES:
    case EPERM:
        return OpenCause::PermissionDenied;
    case ENOTTY:
        return OpenCause::NotSerial;
    case EMFILE:
    case ENFILE:
        return OpenCause::TooManyFiles;
    default:
        return OpenCause::Other;
    }
}

std::string DeviceGroup(const std::string& path) {
    struct stat info {};
    // stat follows symlinks, so a link such as one under /dev/serial reports the group of the
    // device node it points to.
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return {};
    }
    // A group entry that does not fit this buffer makes getgrgid_r fail, and the name is then left
    // empty.
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->gr_name == nullptr) {
        return {};
    }
    return found->gr_name;
}

void FillPermissionCause(OpenFailure& failure) {
    failure.group = DeviceGroup(failure.devicePath);
    struct stat info {};
    // When the node cannot be looked at, mayOpen keeps its default Group, so the hint still tells
    // the user to join a group.
    if (failure.devicePath.empty() || ::stat(failure.devicePath.c_str(), &info) != 0) {
        return;
    }
    // Joining the owning group opens the device only where the group may read and write it.
    constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
    // For example, mode 0660 (crw-rw----) gives Group, and mode 0600 gives Root unless the owner
    // rule below applies.
    const bool groupMay = (info.st_mode & kGroupReadWrite) == kGroupReadWrite;
    failure.mayOpen = groupMay ? WhoMayOpen::Group : WhoMayOpen::Root;
    // An owner the mode denies too cannot help either: then only root may open it.
    constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
    if ((info.st_mode & kOwnerReadWrite) != kOwnerReadWrite) {
        return;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // The owner is named only when the mode lets the owner read and write. An owner named root
    // leaves mayOpen at Root.
    if (::getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr) {
        failure.owner = found->pw_name;
    }
    // A device another user owns opens for that user too, and that is the one to ask.
    if (!groupMay && !failure.owner.empty() && failure.owner != "root") {
        failure.mayOpen = WhoMayOpen::Owner;
    }
}

OpenFailure ProbeDevice(const std::string& path, bool mustBeTerminal, bool mustBeParallel) {
    OpenFailure result;
    result.devicePath = path;
    // Fills in the cause and errno, adds the group and owner for a permission refusal, and returns
    // a copy of the result.
    const auto failed = [&](int error) {
        result.cause = OpenCauseOf(error);
        result.error = error;
        if (result.cause == OpenCause::PermissionDenied) {
            FillPermissionCause(result);
        }
        return result;
    };
    // An empty path is handled as a missing device and reported as NoDevice.
    if (path.empty()) {
        return failed(ENOENT);
    }
    // O_NONBLOCK keeps the open from waiting for the line's carrier. O_NOCTTY keeps the device
    // from becoming this process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return failed(errno);
    }
    // Both the terminal test and the device number are read before the descriptor is closed.
    const bool terminal = ::isatty(fd) != 0;
    struct stat info {};
    // The kernel's printer (lp, major 6) and raw parallel port (parport, major 99) devices.
    const bool parallel = ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
                          (major(info.st_rdev) == 6 || major(info.st_rdev) == 99);
    ::close(fd);
    // The parallel check comes before the terminal check, so a serial terminal probed with both
    // flags is NotParallel, and its error stays 0.
    if (mustBeParallel && !parallel) {
        result.cause = OpenCause::NotParallel;
        return result;
    }
    // A device that opens and passes the checks keeps cause None. A device that is not a terminal,
    // when a terminal is required, becomes ENOTTY and so NotSerial.
    return terminal || !mustBeTerminal ? result : failed(ENOTTY);
}

namespace {

// Only the first occurrence of `mark` is replaced. A text without the mark comes back unchanged.
std::string Replace(std::string text, std::string_view mark, const std::string& value) {
    const std::size_t at = text.find(mark);
    return at == std::string::npos ? text : text.replace(at, mark.size(), value);
}

std::string HolderText(const text::OpenCauseTexts& texts, const DeviceHolder& holder) {
    // A holder whose name could not be read is shown as "?".
    const std::string name = holder.name.empty() ? "?" : holder.name;
    // The number first: a name may hold "%2" itself, and the template's "%1" comes before it.
    return Replace(Replace(texts.holder, "%2", std::to_string(holder.pid)), "%1", name);
}

// Who keeps the device, as far as this process can see: the holder of its lock file, else
// every process that has it open.
std::string BusyText(const text::OpenCauseTexts& texts, const OpenFailure& failure) {
    // A lock file takes precedence over open descriptors, and only the first holder is named. A
    // holder with pid 0, from a lock that names no process, gets the text that names the file
    // alone.
    if (!failure.lockFile.empty()) {
        if (failure.holders.empty() || failure.holders.front().pid == 0) {
            return Replace(texts.lockedAt, "%s", failure.lockFile);
        }
        return Replace(Replace(texts.lockedBy, "%2", failure.lockFile), "%1",
                       HolderText(texts, failure.holders.front()));
    }
    // With no lock and no visible holder, for example processes of other users that only root can
    // see, the plain busy text is used.
    if (failure.holders.empty()) {
        return texts.busy;
    }
    std::string holders;
    for (const DeviceHolder& holder : failure.holders) {
        // Holders are joined by `between`, so two holders read as the first holder, then
        // `between`, then the second.
        holders += (holders.empty() ? "" : texts.between) + HolderText(texts, holder);
    }
    return Replace(texts.openIn, "%s", holders);
}

// Gives "text: detail", or the text alone when the detail is empty.
std::string WithDetail(const char* text, const std::string& detail) {
    return detail.empty() ? std::string(text) : std::string(text) + ": " + detail;
}

} // namespace

std::string PortFailureText(const std::string& name, const OpenFailure& failure, bool parallel,
                            Language language) {
    // For example, port "COM1" with device "/dev/ttyUSB0" gives "COM1 (/dev/ttyUSB0): ...". When
    // the port was given as "/dev/ttyUSB0" itself, the device in brackets is left out.
    std::string where = name;
    if (!failure.devicePath.empty() && failure.devicePath != name) {
        where += " (" + failure.devicePath + ")";
    }
    return where + ": " + OpenFailureText(failure, parallel, language);
}

std::string PermissionHint(const OpenFailure& failure, Language language) {
    const text::OpenCauseTexts& texts = text::kOpenCauseTexts.In(language);
    // Group falls through to the join-group text after the switch. Owner puts the owner's name in
    // place of the first "%s".
    switch (failure.mayOpen) {
    case WhoMayOpen::Group:
        break;
    case WhoMayOpen::Owner: {
        std::string text = texts.ownerOnly;
        text.replace(text.find("%s"), 2, failure.owner);
        return text;
    }
    case WhoMayOpen::Root:
        return texts.onlyRoot;
    }
    // Serial devices belong to dialout on Debian; say so when the owner is unknown.
    std::string text = texts.joinGroup;
    text.replace(text.find("%s"), 2, failure.group.empty() ? "dialout" : failure.group);
    return text;
}

std::string OpenFailureText(const OpenFailure& failure, bool parallel, Language language) {
    const text::OpenCauseTexts& texts = text::kOpenCauseTexts.In(language);
    // Each cause maps to its own catalogue text, and only Busy and PermissionDenied build theirs
    // from the failure's fields.
    switch (failure.cause) {
    case OpenCause::NoDevice:
        return texts.noDevice;
    case OpenCause::Busy:
        return BusyText(texts, failure);
    case OpenCause::PermissionDenied:
        return std::string(texts.permissionDenied) + texts.open +
               PermissionHint(failure, language) + texts.close;
    case OpenCause::NotSerial:
        return texts.notSerial;
    case OpenCause::LineSettings:
        return WithDetail(texts.lineSettings, failure.setting);
    case OpenCause::Other:
        return std::strerror(failure.error);
    case OpenCause::WinIoMissing:
        return WithDetail(texts.winIoMissing, failure.detail);
    case OpenCause::ParallelNotClaimable:
        return WithDetail(texts.notClaimable, failure.detail);
    case OpenCause::NotParallel:
        return texts.notParallel;
    case OpenCause::TooManyFiles:
        return texts.tooManyFiles;
    case OpenCause::NotAPortName:
        return texts.notAPortName;
    case OpenCause::None:
        break;
    }
    // Cause None names no reason. Only the kind of port decides which of the two general texts is
    // shown.
    return parallel ? texts.noParallel : texts.serialNotOpened;
}

} // namespace zelmor::comm

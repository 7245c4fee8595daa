#include "platform/comm/OpenFailure.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelmor::comm {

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
    default:
        return OpenCause::Other;
    }
}

std::string DeviceGroup(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return {};
    }
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->gr_name == nullptr) {
        return {};
    }
    return found->gr_name;
}

void DescribeDenial(OpenFailure& failure) {
    failure.group = DeviceGroup(failure.devicePath);
    struct stat info {};
    if (failure.devicePath.empty() || ::stat(failure.devicePath.c_str(), &info) != 0) {
        return;
    }
    // Without read and write for its group, joining the group opens nothing.
    failure.ownerOnly = (info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr) {
        failure.owner = found->pw_name;
    }
}

OpenFailure ProbeDevice(const std::string& path, bool mustBeTerminal) {
    OpenFailure result;
    result.devicePath = path;
    const auto failed = [&](int error) {
        result.cause = OpenCauseOf(error);
        result.error = error;
        if (result.cause == OpenCause::PermissionDenied) {
            DescribeDenial(result);
        }
        return result;
    };
    if (path.empty()) {
        return failed(ENOENT);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return failed(errno);
    }
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    return terminal || !mustBeTerminal ? result : failed(ENOTTY);
}

} // namespace zelmor::comm

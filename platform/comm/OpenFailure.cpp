#include "platform/comm/OpenFailure.h"

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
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

} // namespace zelmor::comm

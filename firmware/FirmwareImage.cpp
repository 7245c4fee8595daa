#include "firmware/FirmwareImage.h"

#include "platform/files/FileAccess.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zelmor::firmware {
namespace {

std::string FullPathOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

} // namespace

std::unique_ptr<FirmwareImage> FirmwareFile::Open(const std::string& path, int* error) {
    int ignored = 0;
    int& cause = error != nullptr ? *error : ignored;
    // The transfer counts blocks in 32 bits.
    int descriptor = -1;
    cause = OpenInputFile(path, std::numeric_limits<std::uint32_t>::max(), descriptor);
    if (cause != 0) {
        return nullptr;
    }
    struct stat info {};
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (::fstat(descriptor, &info) != 0 || flags < 0 ||
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        cause = errno;
        ::close(descriptor);
        return nullptr;
    }
    // A file of size 0 is empty only if nothing can be read from it: files of /proc and /sys
    // hold text their size does not count, and sending that size would send nothing of it.
    std::uint8_t probe = 0;
    if (info.st_size == 0 && ::pread(descriptor, &probe, 1, 0) != 0) {
        cause = kErrorNotRegular;
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<FirmwareImage>(
        new FirmwareFile(descriptor, static_cast<std::uint32_t>(info.st_size), FullPathOf(path)));
}

FirmwareFile::FirmwareFile(int descriptor, std::uint32_t length, std::string fullPath)
    : m_descriptor(descriptor), m_length(length), m_fullPath(std::move(fullPath)) {}

FirmwareFile::~FirmwareFile() {
    ::close(m_descriptor);
}

std::ptrdiff_t FirmwareFile::Read(std::span<std::uint8_t> into) {
    for (;;) {
        const ssize_t count = ::read(m_descriptor, into.data(), into.size());
        if (count >= 0) {
            return count;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

} // namespace zelmor::firmware

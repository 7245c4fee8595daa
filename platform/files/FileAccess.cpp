#include "platform/files/FileAccess.h"

#include "platform/text/Catalogue.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmor {

std::string FileErrorText(int errorNumber, Language language) {
    const text::FileCauseTexts& texts = text::kFileCauseTexts.In(language);
    switch (errorNumber) {
    case kErrorNotRegular:
        return texts.notRegular;
    case kErrorTooLarge:
        return texts.tooLarge;
    case kErrorSameAsInput:
        return texts.sameAsInput;
    case kErrorInterrupted:
        return texts.interrupted;
    case kErrorPartialRecord:
        return texts.partialRecord;
    case kErrorEmptyName:
        return texts.emptyName;
    case kErrorNoSettingsFolder:
        return texts.noSettingsFolder;
    default:
        return std::strerror(errorNumber);
    }
}

std::string FileFailure::Text(Language language) const {
    // A failure that no path names (no folder for the settings) is its cause alone; an empty
    // name is shown as the name it is.
    if (path.empty() && error != kErrorEmptyName) {
        return Cause(language);
    }
    const text::FileCauseTexts& texts = text::kFileCauseTexts.In(language);
    const char* pattern = nullptr;
    switch (step) {
    case FileStep::None:
        break;
    case FileStep::Read:
        pattern = texts.read;
        break;
    case FileStep::Replace:
        pattern = texts.replace;
        break;
    case FileStep::CreateIn:
        pattern = texts.createIn;
        break;
    case FileStep::MakeFolder:
        pattern = texts.makeFolder;
        break;
    case FileStep::Write:
        pattern = texts.write;
        break;
    }
    std::string shown = path;
    if (pattern != nullptr) {
        shown = pattern;
        shown.replace(shown.find("%s"), 2, path);
    }
    return shown + ": " + Cause(language);
}

int OpenInputFile(const std::string& path, const ReadLimits& limits, int& fd) {
    fd = -1;
    if (path.empty()) {
        return kErrorEmptyName;
    }
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return errno;
    }
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (limits.regularOnly && !S_ISREG(st.st_mode)) {
        error = kErrorNotRegular;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > limits.maxBytes) {
        error = kErrorTooLarge;
    }
    if (error != 0) {
        ::close(fd);
        fd = -1;
    }
    return error;
}

int ReadWholeFile(const std::string& path, std::string& bytes, const ReadLimits& limits) {
    bytes.clear();
    int fd = -1;
    if (const int error = OpenInputFile(path, limits, fd); error != 0) {
        return error;
    }
    // Read until the end rather than trusting the size: a file that grows meanwhile is still
    // read whole, up to the bound. The first piece is the reported size and one byte more, so
    // a file read at its size takes one allocation and two reads.
    constexpr std::size_t kPiece = 1 << 20;
    struct stat st {};
    const std::size_t firstPiece = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                                       ? static_cast<std::size_t>(st.st_size) + 1
                                       : 4096;
    std::size_t used = 0;
    int result = 0;
    for (;;) {
        if (limits.stop != nullptr && limits.stop->load()) {
            result = kErrorInterrupted;
            break;
        }
        if (bytes.size() == used) {
            bytes.resize(used + (used == 0 ? firstPiece : kPiece));
        }
        const std::size_t room = std::min(bytes.size() - used, kPiece);
        const ssize_t n = ::read(fd, bytes.data() + used, room);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A FIFO or device with nothing to give now has given all it will: nothing here
            // waits for a writer that may never come.
            if (errno == EAGAIN) {
                break;
            }
            result = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
        if (used > limits.maxBytes) {
            result = kErrorTooLarge;
            break;
        }
    }
    ::close(fd);
    bytes.resize(result == 0 ? used : 0);
    if (result != 0) {
        bytes.shrink_to_fit();
    }
    return result;
}

FileFailure ReadFileWhole(const std::string& path, std::string& bytes, const ReadLimits& limits) {
    return FileFailure{path, ReadWholeFile(path, bytes, limits)};
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{st.st_dev, st.st_ino};
}

bool SameFile(const std::string& a, const std::string& b) {
    const std::optional<FileIdentity> first = IdentityOf(a);
    return first && first == IdentityOf(b);
}

} // namespace zelmor

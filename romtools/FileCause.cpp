/*
 * Maps an error number from the file helpers to a FileCause category. Numbers not listed,
 * including kErrorInterrupted, become Generic.
 */
#include "romtools/FileCause.h"

#include "platform/files/FileAccess.h"

#include <cerrno>

namespace zelmor {

FileCause FileCauseFromErrno(int errorNumber) {
    switch (errorNumber) {
    case 0:
        return FileCause::None;
    case ENOENT:
        return FileCause::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR:
        return FileCause::BadPath;
    case EMFILE:
    case ENFILE:
        return FileCause::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
        return FileCause::AccessDenied;
    case EBADF:
        return FileCause::InvalidFile;
    case EBUSY:
        return FileCause::RemoveCurrentDir;
    case EMLINK:
        return FileCause::DirectoryFull;
    case ESPIPE:
    case EOVERFLOW:
        return FileCause::BadSeek;
    case EIO:
        return FileCause::HardIo;
    case ETXTBSY:
        return FileCause::SharingViolation;
    case EDEADLK:
    case ENOLCK:
        return FileCause::LockViolation;
    // The program's own refusals: a wrong kind of file, one too large, or a record file that ends
    // inside a record all count as an invalid file.
    case kErrorNotRegular:
    case kErrorTooLarge:
    case kErrorPartialRecord:
        return FileCause::InvalidFile;
    // Writing over the input is reported as access denied.
    case kErrorSameAsInput:
        return FileCause::AccessDenied;
    // Out of space, over quota or past the file size limit all read as a full disk.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileCause::DiskFull;
    default:
        return FileCause::Generic;
    }
}

} // namespace zelmor

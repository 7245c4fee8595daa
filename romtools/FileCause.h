#pragma once

namespace zelmor {

// Why a file operation failed, in the classes a user is told about. The numbers are those the
// conversion page's cause texts are listed under.
enum class FileCause : int {
    None = 0,
    Generic = 1,
    FileNotFound = 2,
    BadPath = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidFile = 6,
    RemoveCurrentDir = 7,
    DirectoryFull = 8,
    BadSeek = 9,
    HardIo = 10,
    SharingViolation = 11,
    LockViolation = 12,
    DiskFull = 13,
    EndOfFile = 14,
};

// The class of a system error number (errno); 0 gives None, an unknown number Generic.
[[nodiscard]] FileCause FileCauseFromErrno(int errorNumber);

} // namespace zelmor

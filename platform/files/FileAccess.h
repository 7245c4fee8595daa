#pragma once

#include "platform/text/Language.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <sys/types.h>

namespace zelmor {

// Refusals that the system has no error number for. They lie above every errno, so that they
// travel in the same fields as one (see FileErrorText).
inline constexpr int kErrorNotRegular = 0x10000;       // a folder, device, FIFO or socket
inline constexpr int kErrorTooLarge = 0x10001;         // larger than the reader takes
inline constexpr int kErrorSameAsInput = 0x10002;      // the output would replace an input
inline constexpr int kErrorInterrupted = 0x10003;      // the user stopped the operation
inline constexpr int kErrorEmptyName = 0x10004;        // an empty path names no file
inline constexpr int kErrorPartialRecord = 0x10005;    // a record file ends inside a record
inline constexpr int kErrorNoSettingsFolder = 0x10006; // no folder names where settings go

inline constexpr std::uint64_t kAnySize = std::numeric_limits<std::uint64_t>::max();

// The reason behind an error number of a file operation in words: the system's text, or one
// of the refusals above in `language`.
[[nodiscard]] std::string FileErrorText(int errorNumber, Language language = Language::English);

// What was being done to the path when it failed, for the words in front of it.
enum class FileStep { None, Read, Replace, CreateIn, MakeFolder, Write };

// Why an operation on a file failed: the path, the cause (taken at the call that failed) and
// the step, so that every message can name them. The one failure every file operation returns;
// empty (false) when nothing failed.
struct FileFailure {
    std::string path;
    int error = 0; // an errno or one of the refusals above
    FileStep step = FileStep::None;

    explicit operator bool() const { return error != 0; }
    [[nodiscard]] std::string Cause(Language language = Language::English) const {
        return FileErrorText(error, language);
    }
    // "PATH: cause", "cannot read PATH: cause" with a step; the cause alone when no path is
    // named (an empty name aside, which is the cause).
    [[nodiscard]] std::string Text(Language language = Language::English) const;
};

// What a reader accepts.
struct ReadLimits {
    bool regularOnly = true;                 // refuse folders, devices, FIFOs and sockets
    std::uint64_t maxBytes = kAnySize;       // refuse anything larger
    const std::atomic<bool>* stop = nullptr; // checked between pieces of a long read
};

// Opens `path` for reading within `limits`. The open never waits: a FIFO without a writer
// opens at once (and reads as empty when taken at all), a device never becomes the process's
// terminal. Returns 0 with `fd` set (the caller closes it, still non-blocking), or the error
// number with `fd` = -1.
[[nodiscard]] int OpenInputFile(const std::string& path, const ReadLimits& limits, int& fd);
[[nodiscard]] inline int OpenInputFile(const std::string& path, std::uint64_t maxBytes, int& fd) {
    return OpenInputFile(path, ReadLimits{true, maxBytes, nullptr}, fd);
}

// Reads the whole file at `path` within `limits` into `bytes`. Returns 0, or the error number
// of the open or read that failed (kErrorInterrupted once `stop` is set); `bytes` is then empty.
[[nodiscard]] int ReadWholeFile(const std::string& path, std::string& bytes,
                                const ReadLimits& limits);
[[nodiscard]] inline int ReadWholeFile(const std::string& path, std::string& bytes,
                                       std::uint64_t maxBytes = kAnySize,
                                       const std::atomic<bool>* stop = nullptr) {
    return ReadWholeFile(path, bytes, ReadLimits{true, maxBytes, stop});
}

// The same as ReadWholeFile, with the failure naming the path.
[[nodiscard]] FileFailure ReadFileWhole(const std::string& path, std::string& bytes,
                                        const ReadLimits& limits);

// Which file a path names, links followed: its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the existing file at `path`, or nothing when there is none.
[[nodiscard]] std::optional<FileIdentity> IdentityOf(const std::string& path);

// Whether both paths name one existing file (links followed).
[[nodiscard]] bool SameFile(const std::string& a, const std::string& b);

} // namespace zelmor

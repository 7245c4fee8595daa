#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

namespace zelmor {

// Refusals that the system has no error number for. They lie above every errno, so that they
// travel in the same fields as one (see FileErrorText).
inline constexpr int kErrorNotRegular = 0x10000;    // a folder, device, FIFO or socket
inline constexpr int kErrorTooLarge = 0x10001;      // larger than the reader takes
inline constexpr int kErrorSameAsInput = 0x10002;   // the output would replace the input
inline constexpr int kErrorInterrupted = 0x10003;   // the user stopped the operation
inline constexpr int kErrorPartialRecord = 0x10004; // a record file ends inside a record

inline constexpr std::uint64_t kAnySize = std::numeric_limits<std::uint64_t>::max();

// The reason behind an error number of a file operation in words: the system's text, or one
// of the refusals above.
[[nodiscard]] std::string FileErrorText(int errorNumber);

// Opens `path` for reading, only when it is a regular file of at most `maxBytes`. The open
// never waits: a FIFO without a writer or a device is refused, not waited for. Returns 0 with
// `fd` set (the caller closes it), or the error number with `fd` = -1.
[[nodiscard]] int OpenInputFile(const std::string& path, std::uint64_t maxBytes, int& fd);

// Reads the whole regular file at `path` of at most `maxBytes` into `bytes`, checking `stop`
// (when given) between pieces. Returns 0, or the error number of the open or read that
// failed (kErrorInterrupted once `stop` is set); `bytes` is then empty.
[[nodiscard]] int ReadWholeFile(const std::string& path, std::string& bytes,
                                std::uint64_t maxBytes = kAnySize,
                                const std::atomic<bool>* stop = nullptr);

// Whether both paths name one existing file (links followed).
[[nodiscard]] bool SameFile(const std::string& a, const std::string& b);

} // namespace zelmor

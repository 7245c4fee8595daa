#pragma once

#include <string>

namespace zelmor {

// Reads the whole file at `path` into `bytes` in one go. Returns 0, or the system error number
// (errno) of the open or read that failed; `bytes` is then empty.
[[nodiscard]] int ReadWholeFile(const std::string& path, std::string& bytes);

} // namespace zelmor

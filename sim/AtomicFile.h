#pragma once

#include <span>
#include <string>

namespace zelmor::sim {

// Replaces the file at path with bytes: written beside it, flushed and renamed over it, so a
// reader (or a crash) sees the old file or the new one, never a part of it. False when the file
// could not be replaced; an old file then stays as it was.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::span<const char> bytes);

} // namespace zelmor::sim

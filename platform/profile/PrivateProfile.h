#pragma once

#include <string>
#include <string_view>

namespace zelmor::profile {

// One-shot private-profile access to an INI file, with the semantics the settings file has
// always had (IniText holds the rules of the text): a missing file, section or key yields the
// caller's default; sections and keys match without regard to case, the first match winning;
// a write changes one line and replaces the file atomically (a temporary file in the same
// folder, then a rename). Each call reads the file anew: code that reads or writes many keys
// holds a ProfileFile instead.

// The value of `key`, or `defaultValue` when the file, section or key is missing.
[[nodiscard]] std::string GetString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, const std::string& path);

// The key's value read as an optional sign followed by decimal digits ("007" is 7, "-20" is
// -20); characters after the digits are ignored. A missing key or a value that does not start
// with a number gives `defaultValue`.
[[nodiscard]] int GetInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::string& path);

// Writes `key=value` into `section`, creating the file or section when needed.
// Returns false when the value holds a line break, or the file could not be read or replaced;
// the file is then unchanged.
bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                 const std::string& path);

// Parses a profile integer as GetInt does; returns false when the text starts with no number.
[[nodiscard]] bool ParseInt(std::string_view text, int& value);

} // namespace zelmor::profile

#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zelmor::profile {

// Private-profile access to an INI file with the semantics the settings file has always had:
// - a missing file, section or key yields the caller's default;
// - sections and keys match without regard to case;
// - a write keeps every other section, key and comment where it was, appends a new key to the
//   end of its section and a new section to the end of the file, and replaces the file
//   atomically (a temporary file in the same folder, then a rename).

// The value of `key`, or `defaultValue` when the file, section or key is missing.
[[nodiscard]] std::string GetString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, const std::string& path);

// The key's value read as an optional sign followed by decimal digits ("007" is 7, "-20" is
// -20); characters after the digits are ignored. A missing key or a value that does not start
// with a number gives `defaultValue`.
[[nodiscard]] int GetInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::string& path);

// Writes `key=value` into `section`, creating the file or section when needed.
// Returns false when the file could not be read or replaced; the file is then unchanged.
bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                 const std::string& path);

// Parses a profile integer as GetInt does; returns false when the text starts with no number.
[[nodiscard]] bool ParseInt(std::string_view text, int& value);

struct IniText;

// Collects every write to one file while it lives and replaces the file once, when it ends:
// saving hundreds of keys at close touches the disk once, and either all of them land or none.
// Reads of the file see the pending writes. One batch per file at a time, on one thread.
class WriteBatch {
public:
    explicit WriteBatch(std::string path);
    ~WriteBatch(); // commits what was not committed yet
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    // Writes the pending text now; false when the file could not be read at the start or
    // could not be replaced (it is then unchanged).
    bool Commit();

private:
    std::string m_path;
    std::unique_ptr<IniText> m_text;
    bool m_dirty = false;
};

} // namespace zelmor::profile

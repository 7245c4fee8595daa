#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelmor {

namespace profile {
class ProfileFile;
}

// Binds one section of the settings file. Created on the stack for one load or save.
// Bound to a path, it holds no open file: every read parses the file as it is now and every
// write replaces it. Bound to a ProfileFile, it reads the text loaded once and writes into the
// file object, which replaces the file once, at its Save: how a whole window loads and saves.
class CProfileSection {
public:
    // The longest string value a read returns, in characters.
    static constexpr size_t kMaxValueLength = 259;

    CProfileSection& SetSection(std::string_view section, std::string_view path);
    // The file object must outlive the section's use. Bound to a const file, a section only
    // reads: its writes fail.
    CProfileSection& SetSection(std::string_view section, profile::ProfileFile& file);
    CProfileSection& SetSection(std::string_view section, const profile::ProfileFile& file);

    // The key's integer value, or `defaultValue` when the key is absent or not a number.
    [[nodiscard]] int GetInt(std::string_view key, int defaultValue) const;

    // Reads the key into `value` (the default when absent), cut to kMaxValueLength characters;
    // returns the number of characters read.
    size_t GetString(std::string_view key, std::string& value,
                     std::string_view defaultValue = {}) const;

    // Writes the key; false when the value holds a line break (CR or LF) that would add a line
    // to the file, or, bound to a path, when the file could not be written. The file is then
    // unchanged. Bound to a ProfileFile, a failure to replace the file shows at its Save.
    bool WriteString(std::string_view key, std::string_view value) const;
    bool WriteInt(std::string_view key, int value) const;

private:
    [[nodiscard]] std::optional<std::string> Find(std::string_view key) const;

    std::string m_section;
    std::string m_path;
    const profile::ProfileFile* m_file = nullptr;
    profile::ProfileFile* m_writableFile = nullptr;
};

// The settings file beside the executable whose folder is `executableDir`.
[[nodiscard]] std::string SettingsFilePath(const std::string& executableDir);

} // namespace zelmor

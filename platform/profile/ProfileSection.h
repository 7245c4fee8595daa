#pragma once

#include <string>
#include <string_view>

namespace zelmor {

// Binds one section of the settings file. Created on the stack for one load or save; it holds
// no open file, so every read and write goes to the file as it is now.
class CProfileSection {
public:
    // The longest string value a read returns, in characters.
    static constexpr size_t kMaxValueLength = 259;

    CProfileSection& SetSection(std::string_view section, std::string_view path);

    // The key's integer value, or `defaultValue` when the key is absent or not a number.
    [[nodiscard]] int GetInt(std::string_view key, int defaultValue) const;

    // Reads the key into `value` (the default when absent), cut to kMaxValueLength characters;
    // returns the number of characters read.
    size_t GetString(std::string_view key, std::string& value,
                     std::string_view defaultValue = {}) const;

    // Writes the key; false when the file could not be written (it is then unchanged).
    bool WriteString(std::string_view key, std::string_view value) const;
    bool WriteInt(std::string_view key, int value) const;

private:
    std::string m_section;
    std::string m_path;
};

// The settings file beside the executable whose folder is `executableDir`.
[[nodiscard]] std::string SettingsFilePath(const std::string& executableDir);

} // namespace zelmor

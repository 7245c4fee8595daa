/*
 * Reads and writes one section, bound either to a path or to a ProfileFile. Bound to a path, each
 * read builds a fresh ProfileFile and each write replaces the file through profile::WriteString.
 * Bound to a file object, a non-null m_file routes reads to that object, and a non-null
 * m_writableFile also allows writes into it. Every SetSection overload resets both pointers, so
 * rebinding never leaves a stale file behind.
 */
#include "platform/profile/ProfileSection.h"

#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ProfileFile.h"

#include <algorithm>
#include <utility>

namespace zelmor {
namespace {

// Cuts UTF-8 text after `count` characters without splitting one.
std::string CutCharacters(const std::string& text, size_t count, size_t& kept) {
    // The lead byte sets the length: 0xF0 and up 4, 0xE0 and up 3, 0xC0 and up 2, else 1. For
    // "héllo" with count 2, 'h' takes 1 byte and 'é' (lead 0xC3) takes 2, giving bytes 3 and kept
    // 2.
    size_t bytes = 0;
    kept = 0;
    while (bytes < text.size() && kept < count) {
        const auto lead = static_cast<unsigned char>(text[bytes]);
        size_t length = 1;
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        // A sequence cut short at the end of the text is clamped here, so substr stays in range.
        bytes = std::min(text.size(), bytes + length);
        ++kept;
    }
    return text.substr(0, bytes);
}

} // namespace

CProfileSection& CProfileSection::SetSection(std::string_view section, std::string_view path) {
    m_section = section;
    m_path = path;
    m_file = nullptr;
    m_writableFile = nullptr;
    return *this;
}

CProfileSection& CProfileSection::SetSection(std::string_view section, profile::ProfileFile& file) {
    // The const overload clears m_writableFile, so the pointer is set only after it returns.
    SetSection(section, std::as_const(file));
    m_writableFile = &file;
    return *this;
}

CProfileSection& CProfileSection::SetSection(std::string_view section,
                                             const profile::ProfileFile& file) {
    m_section = section;
    m_path = file.Path();
    m_file = &file;
    m_writableFile = nullptr;
    return *this;
}

std::optional<std::string> CProfileSection::Find(std::string_view key) const {
    if (m_file != nullptr) {
        return m_file->Find(m_section, key);
    }
    // A missing file reads as empty here, so the key is absent and callers use their default.
    return profile::ProfileFile(m_path).Find(m_section, key);
}

int CProfileSection::GetInt(std::string_view key, int defaultValue) const {
    const std::optional<std::string> text = Find(key);
    int value = defaultValue;
    if (!text || !profile::ParseInt(*text, value)) {
        return defaultValue;
    }
    return value;
}

size_t CProfileSection::GetString(std::string_view key, std::string& value,
                                  std::string_view defaultValue) const {
    size_t kept = 0;
    // The default is cut too, and `kept` counts the characters of whichever string was returned.
    value = CutCharacters(Find(key).value_or(std::string(defaultValue)), kMaxValueLength, kept);
    return kept;
}

bool CProfileSection::WriteString(std::string_view key, std::string_view value) const {
    if (m_file != nullptr) {
        // A section bound to a const file fails its writes instead of falling back to writing the
        // path.
        return m_writableFile != nullptr && m_writableFile->Write(m_section, key, value);
    }
    return profile::WriteString(m_section, key, value, m_path);
}

bool CProfileSection::WriteInt(std::string_view key, int value) const {
    return WriteString(key, std::to_string(value));
}

std::string SettingsFilePath(const std::string& executableDir) {
    return executableDir + "/ZelmorMaintenance.ini";
}

} // namespace zelmor

#include "platform/profile/ProfileSection.h"

#include "platform/profile/PrivateProfile.h"

#include <algorithm>

namespace zelmor {
namespace {

// Cuts UTF-8 text after `count` characters without splitting one.
std::string CutCharacters(const std::string& text, size_t count, size_t& kept) {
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
        bytes = std::min(text.size(), bytes + length);
        ++kept;
    }
    return text.substr(0, bytes);
}

} // namespace

CProfileSection& CProfileSection::SetSection(std::string_view section, std::string_view path) {
    m_section = section;
    m_path = path;
    return *this;
}

int CProfileSection::GetInt(std::string_view key, int defaultValue) const {
    return profile::GetInt(m_section, key, defaultValue, m_path);
}

size_t CProfileSection::GetString(std::string_view key, std::string& value,
                                  std::string_view defaultValue) const {
    size_t kept = 0;
    value = CutCharacters(profile::GetString(m_section, key, defaultValue, m_path), kMaxValueLength,
                          kept);
    return kept;
}

bool CProfileSection::WriteString(std::string_view key, std::string_view value) const {
    return profile::WriteString(m_section, key, value, m_path);
}

bool CProfileSection::WriteInt(std::string_view key, int value) const {
    return WriteString(key, std::to_string(value));
}

std::string SettingsFilePath(const std::string& executableDir) {
    return executableDir + "/ZelmorMaintenance.ini";
}

} // namespace zelmor

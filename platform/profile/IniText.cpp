#include "platform/profile/IniText.h"

#include <algorithm>

namespace zelmor::profile {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&lower](char x, char y) { return lower(x) == lower(y); });
}

// The section a line opens, if it is a section header.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    line.remove_prefix(1);
    const size_t close = line.find(']');
    return Trim(line.substr(0, close));
}

struct Setting {
    std::string_view key;
    std::string_view value;
};

// The key and value of a setting line; comments and lines without '=' have none.
std::optional<Setting> SettingOf(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#' || line.front() == '[') {
        return std::nullopt;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        return std::nullopt;
    }
    return Setting{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The text that reads back as `value`: the value itself, or the value in double quotes when a
// reader would take blanks at its ends, or a pair of quotes around it, as not part of it.
std::string Stored(std::string_view value) {
    if (Trim(value) == value && Unquoted(value) == value) {
        return std::string(value);
    }
    return "\"" + std::string(value) + "\"";
}

} // namespace

IniText::IniText(std::string_view text) {
    // CR LF, LF and CR alone each end a line, as editors of every system write them.
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        Line line;
        if (end == std::string_view::npos) {
            line.text = text.substr(start);
            start = text.size();
        } else {
            line.text = text.substr(start, end - start);
            if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
                line.end = "\r\n";
            } else {
                line.end = std::string(1, text[end]);
            }
            start = end + line.end.size();
        }
        m_lines.push_back(std::move(line));
    }
    // A file of one line ending in CR may be a CR LF cut short: a line added after it then
    // ends CR LF (see EnsureLastLineEnded).
    if (!m_lines.empty() && !(m_lines.size() == 1 && m_lines.front().end == "\r")) {
        m_newline = m_lines.front().end.empty() ? "\n" : m_lines.front().end;
    }
    if (!m_lines.empty() && m_lines.front().text.starts_with(kByteOrderMark)) {
        // Kept in the text, but not part of the first line's content.
        m_lines.front().text.erase(0, kByteOrderMark.size());
        m_byteOrderMark = true;
    }
}

std::optional<size_t> IniText::FindSection(std::string_view section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const auto name = SectionOf(m_lines[i].text);
        if (name && SameName(*name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> IniText::Find(std::string_view section, std::string_view key) const {
    const auto header = FindSection(section);
    if (!header) {
        return std::nullopt;
    }
    for (size_t i = *header + 1; i < m_lines.size(); ++i) {
        if (SectionOf(m_lines[i].text)) {
            break;
        }
        const auto setting = SettingOf(m_lines[i].text);
        if (setting && SameName(setting->key, key)) {
            return std::string(Unquoted(setting->value));
        }
    }
    return std::nullopt;
}

bool IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsValidName(section) || !IsValidName(key) || !IsValidValue(value)) {
        return false;
    }
    const auto header = FindSection(section);
    if (!header) {
        EnsureLastLineEnded();
        if (!m_lines.empty() && !Trim(m_lines.back().text).empty()) {
            m_lines.push_back(Line{"", m_newline});
        }
        m_lines.push_back(Line{"[" + std::string(section) + "]", m_newline});
        m_lines.push_back(Line{std::string(key) + "=" + Stored(value), m_newline});
        return true;
    }
    size_t lastSetting = *header;
    for (size_t i = *header + 1; i < m_lines.size(); ++i) {
        if (SectionOf(m_lines[i].text)) {
            break;
        }
        const auto setting = SettingOf(m_lines[i].text);
        if (!setting) {
            continue;
        }
        if (SameName(setting->key, key)) {
            // The key keeps the spelling the file gave it.
            m_lines[i].text = std::string(setting->key) + "=" + Stored(value);
            return true;
        }
        lastSetting = i;
    }
    if (lastSetting + 1 == m_lines.size()) {
        EnsureLastLineEnded();
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(lastSetting + 1),
                   Line{std::string(key) + "=" + Stored(value), m_newline});
    return true;
}

std::string IniText::Text() const {
    std::string text;
    if (m_byteOrderMark) {
        text += kByteOrderMark;
    }
    for (const Line& line : m_lines) {
        text += line.text;
        text += line.end;
    }
    return text;
}

void IniText::EnsureLastLineEnded() {
    if (!m_lines.empty() && m_lines.back().end.empty()) {
        m_lines.back().end = m_newline;
    } else if (!m_lines.empty() && m_lines.back().end == "\r" && m_newline != "\r") {
        m_lines.back().end = "\r\n";
    }
}

bool IniText::IsValidName(std::string_view name) {
    if (name.empty() || Trim(name) != name || name.front() == ';' || name.front() == '#' ||
        name.front() == '[') {
        return false;
    }
    return name.find_first_of(std::string_view("\r\n=]\0", 5)) == std::string_view::npos;
}

bool IniText::IsValidValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

} // namespace zelmor::profile

// The settings file is edited by hand and by the program. Whatever it holds, reading and
// writing it must keep every byte that a write does not change, and a value written must read
// back as written (or be refused when no line could hold it).
//
// Input: three length bytes, then the section, key and value they measure, then the file text.
#include "fuzz/Require.h"
#include "platform/profile/IniText.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zelmor::fuzz::Require;
using zelmor::profile::IniText;

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c + 0; };
        return lower(x) == lower(y);
    });
}

bool HasAny(std::string_view text, std::string_view characters) {
    return text.find_first_of(characters) != std::string_view::npos;
}

bool ExpectValidName(std::string_view name) {
    return !name.empty() && name.front() != ' ' && name.front() != '\t' && name.back() != ' ' &&
           name.back() != '\t' && name.front() != ';' && name.front() != '#' &&
           name.front() != '[' && !HasAny(name, std::string_view("\r\n=]\0", 5));
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Section and key names that the text seems to use; a few of each, for checking that a write
// leaves the other settings alone.
void NamesIn(std::string_view text, std::vector<std::string>& sections,
             std::vector<std::string>& keys) {
    std::size_t start = 0;
    while (start < text.size() && (sections.size() < 6 || keys.size() < 6)) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.front() == '[' && sections.size() < 6) {
            sections.emplace_back(Trimmed(line.substr(1, line.find(']') - 1)));
        } else if (const std::size_t equals = line.find('=');
                   equals != std::string_view::npos && equals > 0 && keys.size() < 6) {
            keys.emplace_back(Trimmed(line.substr(0, equals)));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::size_t lengths[3] = {data[0] % 32u, data[1] % 32u, data[2]};
    std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::string_view parts[3];
    for (int i = 0; i < 3; ++i) {
        parts[i] = rest.substr(0, lengths[i]);
        rest.remove_prefix(parts[i].size());
    }
    const std::string_view section = parts[0];
    const std::string_view key = parts[1];
    const std::string_view value = parts[2];
    const std::string_view text = rest;

    const IniText before(text);
    Require(before.Text() == text, "a file read and not written keeps every byte");
    Require(IniText::IsValidName(section) == ExpectValidName(section), "section names are judged");
    Require(IniText::IsValidName(key) == ExpectValidName(key), "key names are judged");
    const bool valueFits = !HasAny(value, std::string_view("\r\n\0", 3));
    Require(IniText::IsValidValue(value) == valueFits, "a value with CR, LF or NUL is refused");

    IniText after(text);
    const bool written = after.Set(section, key, value);
    Require(written == (ExpectValidName(section) && ExpectValidName(key) && valueFits),
            "a write is refused exactly when a name or the value cannot be held");
    if (!written) {
        Require(after.Text() == text, "a refused write changes nothing");
        return 0;
    }
    Require(after.Find(section, key) == std::string(value), "a written value reads back equal");
    const IniText reread(after.Text());
    Require(reread.Find(section, key) == std::string(value),
            "a written value reads back equal from the file's text");
    Require(reread.Text() == after.Text(), "the written text reads as itself");

    std::vector<std::string> sections;
    std::vector<std::string> keys;
    NamesIn(text, sections, keys);
    for (const std::string& s : sections) {
        for (const std::string& k : keys) {
            if (SameName(s, section) && SameName(k, key)) {
                continue;
            }
            Require(reread.Find(s, k) == before.Find(s, k), "a write leaves other settings alone");
        }
    }
    return 0;
}

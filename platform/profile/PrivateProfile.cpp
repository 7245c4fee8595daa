/*
 * One-shot wrappers around ProfileFile: each call builds a ProfileFile from `path`, so the file is
 * read anew every time. A missing file, section or key falls back to the caller's default. A write
 * is recorded and saved at once. ParseInt is shared with CProfileSection::GetInt.
 */
#include "platform/profile/PrivateProfile.h"

#include "platform/profile/ProfileFile.h"

#include <climits>

namespace zelmor::profile {

bool ParseInt(std::string_view text, int& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
        return false;
    }
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Capping at INT_MAX + 1 keeps a long run of digits from overflowing the long long, and
        // negating that cap gives exactly INT_MIN.
        if (magnitude > static_cast<long long>(INT_MAX) + 1) {
            magnitude = static_cast<long long>(INT_MAX) + 1;
        }
    }
    long long signedValue = negative ? -magnitude : magnitude;
    // "-2147483648" stays INT_MIN, while "99999999999" clamps to INT_MAX.
    if (signedValue > INT_MAX) {
        signedValue = INT_MAX;
    }
    value = static_cast<int>(signedValue);
    return true;
}

std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                      const std::string& path) {
    return ProfileFile(path).Find(section, key).value_or(std::string(defaultValue));
}

int GetInt(std::string_view section, std::string_view key, int defaultValue,
           const std::string& path) {
    const std::optional<std::string> text = ProfileFile(path).Find(section, key);
    int value = defaultValue;
    if (!text || !ParseInt(*text, value)) {
        return defaultValue;
    }
    return value;
}

bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                 const std::string& path) {
    ProfileFile file(path);
    // Save returns an empty FileFailure on success, hence the negation; a refused Write skips
    // Save, so the file is not touched.
    return file.Write(section, key, value) && !file.Save();
}

} // namespace zelmor::profile

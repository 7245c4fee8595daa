#define SI_CONVERT_ICU
#include "platform/profile/PrivateProfile.h"

#include <SimpleIni.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmor::profile {

// CSimpleIniA compares sections and keys without case, as the settings file expects.
struct IniText {
    CSimpleIniA ini{/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false};
    bool readable = true;
};

namespace {

// The text of a file while a batch collects its writes.
struct PendingFile {
    IniText* text;
    bool* dirty;
};

std::mutex& BatchLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, PendingFile>& Batches() {
    static std::map<std::string, PendingFile> batches;
    return batches;
}

void Load(const std::string& path, IniText& result) {
    result.ini.SetSpaces(false);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        result.readable = (errno == ENOENT);
        return;
    }
    result.readable = S_ISREG(st.st_mode) && result.ini.LoadFile(path.c_str()) == SI_OK;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A crash or a full disk must never leave a half-written settings file behind: the new text
// goes to a temporary file beside the old one and replaces it in one rename.
bool ReplaceFile(const std::string& path, const std::string& text, mode_t mode) {
    std::string tmp = FolderOf(path) + "/.ZelmorProfile.XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(tmp.c_str());
    return false;
}

bool Save(const std::string& path, IniText& file) {
    std::string text;
    if (file.ini.Save(text) != SI_OK) {
        return false;
    }
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    // A settings file that is a link to the real one stays a link: the rename goes to the
    // file it points at.
    std::error_code error;
    std::string target = path;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
        target = std::filesystem::weakly_canonical(path, error).string();
        if (error) {
            return false;
        }
    }
    return ReplaceFile(target, text, mode);
}

} // namespace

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
        if (magnitude > static_cast<long long>(INT_MAX) + 1) {
            magnitude = static_cast<long long>(INT_MAX) + 1;
        }
    }
    long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT_MAX) {
        signedValue = INT_MAX;
    }
    value = static_cast<int>(signedValue);
    return true;
}

namespace {

// The value of a key as the file holds it now, pending writes of a batch included.
std::optional<std::string> Lookup(std::string_view section, std::string_view key,
                                  const std::string& path) {
    const std::string sectionName(section);
    const std::string keyName(key);
    {
        std::lock_guard lock(BatchLock());
        const auto batch = Batches().find(path);
        if (batch != Batches().end()) {
            const char* found =
                batch->second.text->ini.GetValue(sectionName.c_str(), keyName.c_str());
            return found ? std::optional<std::string>(found) : std::nullopt;
        }
    }
    IniText file;
    Load(path, file);
    const char* found = file.ini.GetValue(sectionName.c_str(), keyName.c_str());
    return found ? std::optional<std::string>(found) : std::nullopt;
}

} // namespace

std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                      const std::string& path) {
    return Lookup(section, key, path).value_or(std::string(defaultValue));
}

int GetInt(std::string_view section, std::string_view key, int defaultValue,
           const std::string& path) {
    const std::optional<std::string> text = Lookup(section, key, path);
    int value = defaultValue;
    if (!text || !ParseInt(*text, value)) {
        return defaultValue;
    }
    return value;
}

bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                 const std::string& path) {
    {
        std::lock_guard lock(BatchLock());
        const auto found = Batches().find(path);
        if (found != Batches().end()) {
            IniText& text = *found->second.text;
            if (!text.readable ||
                text.ini.SetValue(std::string(section).c_str(), std::string(key).c_str(),
                                  std::string(value).c_str()) < 0) {
                return false;
            }
            *found->second.dirty = true;
            return true;
        }
    }
    IniText file;
    Load(path, file);
    if (!file.readable) {
        // Writing now would replace a file we could not read with one holding a single key.
        return false;
    }
    if (file.ini.SetValue(std::string(section).c_str(), std::string(key).c_str(),
                          std::string(value).c_str()) < 0) {
        return false;
    }
    return Save(path, file);
}

WriteBatch::WriteBatch(std::string path)
    : m_path(std::move(path)), m_text(std::make_unique<IniText>()) {
    Load(m_path, *m_text);
    std::lock_guard lock(BatchLock());
    Batches().emplace(m_path, PendingFile{m_text.get(), &m_dirty});
}

WriteBatch::~WriteBatch() {
    Commit();
    std::lock_guard lock(BatchLock());
    const auto found = Batches().find(m_path);
    if (found != Batches().end() && found->second.text == m_text.get()) {
        Batches().erase(found);
    }
}

bool WriteBatch::Commit() {
    std::lock_guard lock(BatchLock());
    if (!m_dirty) {
        return m_text->readable;
    }
    m_dirty = false;
    return m_text->readable && Save(m_path, *m_text);
}

} // namespace zelmor::profile

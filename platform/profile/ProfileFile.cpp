#include "platform/profile/ProfileFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelmor::profile {
namespace {

// A settings file is a few kilobytes; anything this large is not one, and reading it whole
// would only cost memory.
constexpr off_t kMaxFileBytes = 16 * 1024 * 1024;

std::string Cause(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

struct Loaded {
    IniText text;
    std::string error; // empty when the file was read or does not exist
    bool exists = true;
};

Loaded Load(const std::string& path) {
    Loaded loaded;
    // Without waiting: a FIFO without a writer is refused below, not waited for.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT) {
            loaded.error = Cause("cannot read " + path);
        }
        loaded.exists = false;
        return loaded;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        loaded.error = Cause("cannot read " + path);
    } else if (!S_ISREG(st.st_mode)) {
        loaded.error = "cannot read " + path + ": not a regular file";
    } else if (st.st_size > kMaxFileBytes) {
        loaded.error = "cannot read " + path + ": larger than a settings file can be";
    }
    std::string text;
    char buffer[8192];
    while (loaded.error.empty()) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            loaded.error = Cause("cannot read " + path);
        } else if (text.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxFileBytes)) {
            loaded.error = "cannot read " + path + ": larger than a settings file can be";
        } else {
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (loaded.error.empty()) {
        loaded.text = IniText(text);
    }
    return loaded;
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
// goes to a temporary file beside the old one and replaces it in one rename. Returns the
// cause of a failure, empty on success.
std::string ReplaceFile(const std::string& path, const std::string& text, mode_t mode,
                        const ReplaceHook& hook) {
    const auto reached = [&hook](ReplaceStep step) {
        if (hook) {
            hook(step);
        }
    };
    const std::string folder = FolderOf(path);
    std::string tmp = folder + "/.ZelmorProfile.XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        return Cause("cannot create a new file in " + folder);
    }
    reached(ReplaceStep::TempOpened);
    std::string cause;
    if (!WriteAll(fd, text) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        cause = Cause("cannot write " + tmp);
    }
    if (::close(fd) != 0 && cause.empty()) {
        cause = Cause("cannot write " + tmp);
    }
    if (cause.empty()) {
        reached(ReplaceStep::TempWritten);
        if (::rename(tmp.c_str(), path.c_str()) != 0) {
            cause = Cause("cannot replace " + path);
        } else {
            reached(ReplaceStep::Replaced);
        }
    }
    if (!cause.empty()) {
        ::unlink(tmp.c_str());
    }
    return cause;
}

// A settings file that is a link to the real one stays a link: the rename goes to the file it
// points at, even when that file does not exist yet. Returns the cause of a failure.
std::string LinkTarget(const std::string& path, std::string& target) {
    namespace fs = std::filesystem;
    constexpr int kMaxLinks = 40; // as the kernel allows, so a loop of links ends
    fs::path current = path;
    for (int links = 0; links < kMaxLinks; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) {
            target = current.string();
            return {};
        }
        const fs::path next = fs::read_symlink(current, error);
        if (error) {
            return "cannot follow the link " + current.string() + ": " + error.message();
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return "cannot follow the link " + path + ": too many levels of links";
}

// The file itself, or while it does not exist the preset it starts from.
Loaded LoadOrPreset(const std::string& path, const std::string& presetPath) {
    Loaded loaded = Load(path);
    if (!loaded.exists && !presetPath.empty()) {
        loaded = Load(presetPath);
    }
    return loaded;
}

// Makes the missing folders up to the one holding `path`, each for its owner alone, as the
// base directory rules ask of a configuration folder. Returns the cause of a failure.
std::string MakeFolders(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path folder = fs::path(path).parent_path();
         !folder.empty() && !fs::exists(folder, error); folder = folder.parent_path()) {
        missing.push_back(folder);
        if (folder == folder.root_path()) {
            break;
        }
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
            return Cause("cannot make the folder " + folder->string());
        }
    }
    return {};
}

} // namespace

ProfileFile::ProfileFile(std::string path)
    : ProfileFile(SettingsLocation{std::move(path), {}, false}) {}

ProfileFile::ProfileFile(SettingsLocation location)
    : m_path(std::move(location.path)), m_presetPath(std::move(location.presetPath)),
      m_makeFolder(location.makeFolder) {
    Loaded loaded = LoadOrPreset(m_path, m_presetPath);
    m_text = std::move(loaded.text);
    m_readError = std::move(loaded.error);
}

std::optional<std::string> ProfileFile::Find(std::string_view section, std::string_view key) const {
    return m_text.Find(section, key);
}

bool ProfileFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    // Writing into a file we could not read would replace it with our few keys.
    if (!Readable() || !m_text.Set(section, key, value)) {
        return false;
    }
    m_pending.push_back({std::string(section), std::string(key), std::string(value)});
    return true;
}

SaveResult ProfileFile::Save() {
    if (m_pending.empty()) {
        return {};
    }
    if (!Readable()) {
        return {false, m_readError};
    }
    if (m_path.empty()) {
        return {false, "no folder for the settings file: neither XDG_CONFIG_HOME nor HOME names "
                       "one"};
    }
    // The file as it is now: whatever changed since the load stays. The first save of a user
    // who started from an administrator's preset keeps the preset's lines.
    Loaded current = LoadOrPreset(m_path, m_presetPath);
    if (!current.error.empty()) {
        return {false, current.error};
    }
    if (m_makeFolder) {
        if (std::string cause = MakeFolders(m_path); !cause.empty()) {
            return {false, std::move(cause)};
        }
    }
    for (const PendingWrite& write : m_pending) {
        (void)current.text.Set(write.section, write.key, write.value); // checked in Write
    }

    mode_t mode = 0644;
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    std::string target;
    if (std::string cause = LinkTarget(m_path, target); !cause.empty()) {
        return {false, std::move(cause)};
    }
    const std::string text = current.text.Text();
    std::string cause = ReplaceFile(target, text, mode, m_replaceHook);
    if (!cause.empty()) {
        return {false, std::move(cause)};
    }
    m_text = std::move(current.text);
    m_pending.clear();
    return {};
}

SaveResult ReplaceWholeFile(const std::string& path, const std::string& text) {
    std::string target;
    if (std::string cause = LinkTarget(path, target); !cause.empty()) {
        return {false, std::move(cause)};
    }
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            return {false, "cannot replace " + path + ": not a regular file"};
        }
        mode = st.st_mode & 07777;
    }
    if (std::string cause = ReplaceFile(target, text, mode, {}); !cause.empty()) {
        return {false, std::move(cause)};
    }
    return {};
}

} // namespace zelmor::profile

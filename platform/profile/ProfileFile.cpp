#include "platform/profile/ProfileFile.h"

#include "platform/files/AtomicWriter.h"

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
constexpr std::uint64_t kMaxFileBytes = 16 * 1024 * 1024;

struct Loaded {
    IniText text;
    FileFailure error; // empty when the file was read or does not exist
    bool exists = true;
    std::string from; // the file the text was read from, or would have been
};

Loaded Load(const std::string& path) {
    Loaded loaded;
    std::string text;
    // Without waiting: a FIFO without a writer is refused, not waited for.
    const int error = ReadWholeFile(path, text, ReadLimits{true, kMaxFileBytes, nullptr});
    // No name (no home folder to put the file in) reads as no file.
    if (error == ENOENT || error == kErrorEmptyName) {
        loaded.exists = false;
    } else if (error != 0) {
        loaded.error = FileFailure{path, error, FileStep::Read};
    } else {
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

// A crash or a full disk must never leave a half-written settings file behind: the new text
// replaces the old file whole or not at all, and a link to the real file stays a link.
FileFailure ReplaceFile(const std::string& path, const std::string& text, const ReplaceHook& hook) {
    AtomicWriter writer;
    writer.SetStepHook([&hook](AtomicWriter::Step step) {
        if (hook) {
            hook(step == AtomicWriter::Step::Created   ? ReplaceStep::TempOpened
                 : step == AtomicWriter::Step::Written ? ReplaceStep::TempWritten
                                                       : ReplaceStep::Replaced);
        }
    });
    if (!writer.Create(path)) {
        const int error = writer.errorNumber();
        if (error == kErrorNotRegular || error == EISDIR || error == ELOOP) {
            return FileFailure{path, error, FileStep::Replace};
        }
        const std::string target = writer.Target().empty() ? path : writer.Target();
        return FileFailure{FolderOf(target), error, FileStep::CreateIn};
    }
    if (!writer.Write(text) || !writer.Commit()) {
        return FileFailure{path, writer.Failure().error, FileStep::Write};
    }
    return {};
}

// The file itself, or while it does not exist the preset it starts from.
Loaded LoadOrPreset(const std::string& path, const std::string& presetPath) {
    Loaded loaded = Load(path);
    loaded.from = path;
    if (!loaded.exists && !presetPath.empty()) {
        loaded = Load(presetPath);
        loaded.from = presetPath;
    }
    return loaded;
}

// Makes the missing folders up to the one holding `path`, each for its owner alone, as the
// base directory rules ask of a configuration folder.
FileFailure MakeFolders(const std::string& path) {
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
        if (::mkdir(folder->c_str(), 0700) != 0) {
            const int error = errno;
            if (error != EEXIST) {
                return FileFailure{folder->string(), error, FileStep::MakeFolder};
            }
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
    m_sourcePath = std::move(loaded.from);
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

FileFailure ProfileFile::Save() {
    if (m_pending.empty()) {
        return {};
    }
    if (!Readable()) {
        return m_readError;
    }
    if (m_path.empty()) {
        return FileFailure{{}, kErrorNoSettingsFolder};
    }
    // The file as it is now: whatever changed since the load stays. The first save of a user
    // who started from an administrator's preset keeps the preset's lines.
    Loaded current = LoadOrPreset(m_path, m_presetPath);
    if (current.error) {
        return current.error;
    }
    if (m_makeFolder) {
        if (FileFailure failure = MakeFolders(m_path)) {
            return failure;
        }
    }
    for (const PendingWrite& write : m_pending) {
        (void)current.text.Set(write.section, write.key, write.value); // checked in Write
    }

    const std::string text = current.text.Text();
    if (FileFailure failure = ReplaceFile(m_path, text, m_replaceHook)) {
        return failure;
    }
    m_text = std::move(current.text);
    m_pending.clear();
    return {};
}

FileFailure ReplaceWholeFile(const std::string& path, const std::string& text) {
    return ReplaceFile(path, text, {});
}

} // namespace zelmor::profile

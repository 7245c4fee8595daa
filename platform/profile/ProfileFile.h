#pragma once

#include "platform/files/FileAccess.h"
#include "platform/profile/IniText.h"
#include "platform/profile/SettingsLocation.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelmor::profile {

// The points of a save at which the process may die: the new text is in a temporary file
// beside the old one (opened, then written and on disk), then the temporary file replaces the
// old one.
enum class ReplaceStep { TempOpened, TempWritten, Replaced };
using ReplaceHook = std::function<void(ReplaceStep)>;

// Replaces the file at `path` with `text` as a settings file is saved: whole or not at all,
// through a temporary file beside it and one rename, keeping an old file's permissions and
// following a link to the file it names. A path that exists but is no regular file (a folder, a
// device, a FIFO) is refused and left as it is.
[[nodiscard]] FileFailure ReplaceWholeFile(const std::string& path, const std::string& text);

// One settings file, read once when the object is made: a whole load (hundreds of keys) parses
// the file once, and a whole save replaces it once, with all of its writes or none.
// Reads see the writes made through the object at once; the file changes only at Save, which
// applies the writes to the file as it is then, so lines that someone else changed meanwhile
// (another section, a hand edit) stay as they are. An object belongs to one thread.
class ProfileFile {
public:
    // Reads the file; a missing file reads as an empty one.
    explicit ProfileFile(std::string path);
    // Reads the location's file, or its preset while the file does not exist; saves write the
    // file only, making its folder when the location asks for it.
    explicit ProfileFile(SettingsLocation location);

    [[nodiscard]] const std::string& Path() const { return m_path; }
    // The file the keys were read from: Path(), or the preset while Path() does not exist.
    [[nodiscard]] const std::string& SourcePath() const { return m_sourcePath; }

    // False when the file exists but could not be read (a folder, no permission, too large);
    // every key then reads as its default and Save refuses to replace the file.
    [[nodiscard]] bool Readable() const { return !m_readError; }
    // Why it could not be read ("cannot read PATH: cause"); empty when it was.
    [[nodiscard]] std::string ReadError() const { return m_readError ? m_readError.Text() : ""; }

    [[nodiscard]] std::optional<std::string> Find(std::string_view section,
                                                  std::string_view key) const;

    // Records `key=value` for the next Save. False, and nothing recorded, when the name or
    // value cannot be held by one line (a line break, see IniText) or the file was unreadable.
    [[nodiscard]] bool Write(std::string_view section, std::string_view key,
                             std::string_view value);

    // Applies the recorded writes to the file and replaces it in one rename. Without recorded
    // writes the file is not touched. After a failure the file is unchanged and the writes
    // stay recorded. Empty (false) when saved.
    [[nodiscard]] FileFailure Save();

    // Called at each step of the next saves; a test ends the process there.
    void SetReplaceHook(ReplaceHook hook) { m_replaceHook = std::move(hook); }

private:
    struct PendingWrite {
        std::string section;
        std::string key;
        std::string value;
    };

    std::string m_path;
    std::string m_presetPath;
    std::string m_sourcePath;
    bool m_makeFolder = false;
    IniText m_text;
    FileFailure m_readError;
    std::vector<PendingWrite> m_pending;
    ReplaceHook m_replaceHook;
};

} // namespace zelmor::profile

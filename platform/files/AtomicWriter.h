#pragma once

#include "platform/files/FileAccess.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelmor {

// The one way every program here writes a file: the bytes go to a new file beside the target,
// which replaces the target by one rename once it is complete and on the disk. Until then a
// file of that name keeps its old contents, and a failure or an abandoned write leaves nothing
// behind.
//
// Only a regular file or a new name is ever written: an existing folder, device, FIFO or socket
// of that name is refused and left as it is. A symbolic link stays a link: the file it names is
// replaced, in that file's own folder. The new file gets a fresh name created exclusively (a
// link planted under any name is never followed), the old file's permissions, or for a new file
// 0644 less the process's umask.
class AtomicWriter {
public:
    // The points of a write at which a test may end the process.
    enum class Step { Created, Written, Replaced };
    using StepHook = std::function<void(Step)>;
    // Draws the random part of the new file's name; a test draws known names to plant links.
    using NameDraw = std::function<std::uint64_t()>;

    AtomicWriter() = default;
    ~AtomicWriter(); // abandons an uncommitted file
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    // Starts a new file for `path`. False, with the failure set, when `path` names something
    // other than a regular file, is the same file as one of `inputs`, or its folder cannot take
    // a new file; nothing is created then.
    [[nodiscard]] bool Create(const std::string& path, const std::vector<std::string>& inputs = {});
    // Appends bytes, gathered in memory and written in large pieces. False, with the failure
    // set, when they cannot be written; the file is then abandoned.
    [[nodiscard]] bool Write(const void* data, std::size_t size);
    [[nodiscard]] bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Writes what is gathered to the new file now (a trace that must survive a crash).
    [[nodiscard]] bool Flush();
    // Writes what is pending, puts it on the disk and renames it over the target, then puts
    // the folder on the disk. False, with the failure set, when any of that fails; the file is
    // then abandoned and the target stays as it was.
    [[nodiscard]] bool Commit();
    // Removes the file being written; the old file of that name stays as it was.
    void Abandon();

    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    [[nodiscard]] const FileFailure& Failure() const { return m_failure; }
    [[nodiscard]] int errorNumber() const { return m_failure.error; }
    // The file that is replaced: `path`, or the file its link names.
    [[nodiscard]] const std::string& Target() const { return m_target; }

    void SetStepHook(StepHook hook) { m_hook = std::move(hook); }
    void SetNameDraw(NameDraw draw) { m_nameDraw = std::move(draw); }

private:
    bool Fail(int errorNumber);
    void Reached(Step step) const;

    std::string m_path;      // as the caller named it
    std::string m_target;    // where the file goes when complete
    std::string m_temporary; // where it is written meanwhile
    std::vector<char> m_pending;
    int m_fd = -1;
    FileFailure m_failure;
    StepHook m_hook;
    NameDraw m_nameDraw;
};

// Replaces the file at `path` with `bytes` as above. The failure is empty on success.
[[nodiscard]] FileFailure WriteFileAtomically(const std::string& path, std::string_view bytes,
                                              const std::vector<std::string>& inputs = {});

// Removes the new files of every writer that has not finished, leaving each target as it was:
// for a program that must end at once (a second Ctrl-C) without running its destructors.
void RemoveUnfinishedFiles();

// Where a file written to `path` goes: `path` itself, or the end of its chain of links (which
// may not exist yet). Returns 0 or the error number (ELOOP for a loop).
[[nodiscard]] int ResolveLinks(const std::string& path, std::string& target);

} // namespace zelmor

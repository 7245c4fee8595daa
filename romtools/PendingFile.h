#pragma once

#include "romtools/FileBytes.h"
#include "romtools/FileCause.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zelmor {

// An output file that is written beside its final name and put in place by one rename once it
// is complete. Until then a file of that name keeps its old contents, and a failure or an
// abandoned write leaves nothing behind. Writes are gathered in memory and reach the disk in
// large pieces. This is the one way every output of the tools and pages is written.
//
// Only a regular file is ever replaced: an existing folder, device, FIFO or socket of that name
// is refused and left as it is. A symbolic link is followed and the file it names is replaced
// in that file's own folder. The file being written gets a fresh name in the target's folder,
// created exclusively (a link planted under that name is never followed), with the old file's
// permissions.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile(); // abandons an uncommitted file
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Starts a new file for `path`. False, with the cause set, when the folder cannot take it,
    // `path` names something other than a regular file (kErrorNotRegular), or `input` is given
    // and `path` names the same file (kErrorSameAsInput); nothing is created then.
    [[nodiscard]] bool Create(const std::string& path, const std::string& input = {});
    // Appends bytes. False, with the cause set, when they cannot be written; the file is then
    // abandoned.
    [[nodiscard]] bool Write(const void* data, std::size_t size);
    // Writes what is pending, flushes it to the disk and renames it over `path`. False, with
    // the cause set, when any of that fails; the file is then abandoned.
    [[nodiscard]] bool Commit();
    // Removes the file being written; the old file of that name stays as it was.
    void Abandon();

    [[nodiscard]] FileCause cause() const { return FileCauseFromErrno(m_errorNumber); }
    [[nodiscard]] int errorNumber() const { return m_errorNumber; }

private:
    bool Flush();
    bool Fail(int errorNumber);

    std::string m_path;      // where the file goes when complete
    std::string m_temporary; // where it is written meanwhile
    std::vector<char> m_pending;
    int m_fd = -1;
    int m_errorNumber = 0;
};

} // namespace zelmor

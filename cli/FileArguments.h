#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelmor::cli {

// What a command does with a file it is given.
enum class FileRole {
    Input,     // read
    Output,    // written (replaced whole)
    InPlaceOf, // written, and may be the input given just before it (a copy with one change)
};

// One file given on the command line: the option as the user wrote it, and its value.
struct FileArgument {
    std::string option; // "--trace", "IMAGE"
    std::string path;
    FileRole role = FileRole::Input;
    // Written only after the printer was talked to: a file that cannot be put there must be
    // found before, not once the printer has changed.
    bool writtenLate = false;
};

// Why the command must not start, with the exit status to end it with; empty when it may.
struct FileArgumentsProblem {
    int status = 0;
    std::string message;
    explicit operator bool() const { return status != 0; }
};

// Where an output names the port's part of its file name (settings-{port}.txt): with several
// ports each port writes a file of its own.
inline constexpr std::string_view kPortField = "{port}";

[[nodiscard]] inline bool HasPortField(std::string_view path) {
    return path.find(kPortField) != std::string_view::npos;
}

// The file of the port whose tag (see PortFileTag) is `tag`: `pattern` with each {port}
// replaced by the tag.
[[nodiscard]] std::string PortFilePath(std::string pattern, const std::string& tag);

// Resolves every file of a command before any of them is opened: each output written late must
// be a regular file or a new name in an existing folder, and no output may be one of the inputs or
// another output (the same device and inode, through any link, or for new names the same place). A
// path holding "{port}" stands for the file of each port in `portTags`, each checked as one.
[[nodiscard]] FileArgumentsProblem
CheckFileArguments(const std::vector<FileArgument>& files, const char* cannotWrite,
                   const std::vector<std::string>& portTags = {});

} // namespace zelmor::cli

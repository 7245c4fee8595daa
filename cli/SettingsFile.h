#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelmor::cli {

// One line "number,value" of a settings file, as `zelmor settings receive` writes them.
struct FileSetting {
    int lineNumber = 0; // 1 for the file's first line
    std::string text;   // the line as written, without its line end
    int number = 0;
    std::int32_t wireValue = 0;
};

// A line that is neither "number,value" nor a comment or blank.
struct FileLineError {
    int lineNumber = 0;
    std::string text;
};

struct SettingsFileContents {
    std::vector<FileSetting> settings;
    std::vector<FileLineError> errors;
};

// Reads a settings file: lines of decimal "number,value" (a "-" may lead the value), blanks
// around them and a "#" comment after them allowed; blank lines and lines that are a comment
// only are skipped. A CR before the line end is dropped.
[[nodiscard]] SettingsFileContents ParseSettingsFile(const std::string& text);

} // namespace zelmor::cli

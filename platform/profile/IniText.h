#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelmor::profile {

// The text of a settings file, kept line by line as the private-profile functions treat it:
// - a line whose first non-blank character is '[' opens a section, named up to its ']';
// - a line "key=value" in a section is a setting; blanks around key and value do not count,
//   and one pair of quotes around the whole value is not part of it;
// - lines starting with ';' or '#', lines without '=' and lines before the first section are
//   kept but never read;
// - sections and keys match without regard to ASCII case, and the first match wins: a second
//   section of the same name, or a second line of the same key, is never read or written.
// A write changes exactly one line (or adds one, or a section header and one line) and keeps
// every other byte of the text, line ends included.
class IniText {
public:
    IniText() = default;
    explicit IniText(std::string_view text);

    // The value of the first `key` in the first `section`; empty when either is missing.
    [[nodiscard]] std::optional<std::string> Find(std::string_view section,
                                                  std::string_view key) const;

    // Writes `key=value` into the first `section`: the first line of the key is replaced, or a
    // new line follows the section's last setting, or the section is added at the end.
    // A value with a blank at either end, or with a pair of quotes around it, is written in
    // double quotes, so that it reads back as written.
    // Returns false, and changes nothing, for a name or value that the text could not hold
    // (see IsValidName and IsValidValue).
    [[nodiscard]] bool Set(std::string_view section, std::string_view key, std::string_view value);

    [[nodiscard]] std::string Text() const;

    // A section or key name must be one line that reads back as itself: not empty, no line
    // break, no '=' or ']', no blank at either end, and not starting like a comment or a section.
    [[nodiscard]] static bool IsValidName(std::string_view name);
    // A value must stay on its line: no CR, LF or NUL.
    [[nodiscard]] static bool IsValidValue(std::string_view value);

private:
    struct Line {
        std::string text; // without its line end
        std::string end;  // "\n", "\r\n"; for a last line "\r" (a cut CR LF) or empty
    };

    // The index of the first line opening `section`, if any.
    [[nodiscard]] std::optional<std::size_t> FindSection(std::string_view section) const;
    void EnsureLastLineEnded();

    std::vector<Line> m_lines;
    std::string m_newline = "\n"; // the file's own line end, for lines we add
    bool m_byteOrderMark = false;
};

} // namespace zelmor::profile

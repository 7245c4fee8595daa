#pragma once

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace zelmor::cli {

// One port's standard output or error while several ports run at once: the command writes to it
// as it would write alone, and its lines reach the shared stream whole, so that two ports never
// mix within a line.
class LaneOutput final : public std::streambuf {
public:
    enum class Mode {
        Prefixed, // each line goes out at once as "PORT: line"
        Held,     // the lines are kept for later (Lines)
    };

    // `target` is shared by every port and written only while holding `targetLock`.
    LaneOutput(std::ostream& target, std::mutex& targetLock, std::string prefix, Mode mode);

    // The complete lines kept by a held output, and what follows the last line end.
    [[nodiscard]] const std::vector<std::string>& Lines() const { return m_lines; }
    [[nodiscard]] const std::string& Partial() const { return m_partial; }

    // A line that never got its end goes out as a line of its own.
    void Close();

    // `line` with `prefix` in front, or after the program's name where the line starts with it
    // ("zelmor: COM2: printer silent").
    [[nodiscard]] static std::string WithPrefix(const std::string& line, const std::string& prefix);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    void Take(char c);
    void EndLine();

    std::ostream& m_target;
    std::mutex& m_targetLock;
    const std::string m_prefix;
    const Mode m_mode;
    std::string m_partial;
    std::vector<std::string> m_lines;
};

} // namespace zelmor::cli

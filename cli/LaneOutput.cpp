/*
 * Gathers a port's output into lines. No put area is ever set, so every character passes through
 * overflow or xsputn into Take. Each complete line is written to the shared target under its lock
 * with the port's prefix, or is kept in m_lines in Held mode.
 */
#include "cli/LaneOutput.h"

namespace zelmor::cli {

LaneOutput::LaneOutput(std::ostream& target, std::mutex& targetLock, std::string prefix, Mode mode)
    : m_target(target), m_targetLock(targetLock), m_prefix(std::move(prefix)), m_mode(mode) {}

LaneOutput::int_type LaneOutput::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        Take(traits_type::to_char_type(c));
    }
    // EOF is answered with a value other than eof, so a flush through the stream is not reported
    // as a failure.
    return traits_type::not_eof(c);
}

std::streamsize LaneOutput::xsputn(const char* text, std::streamsize count) {
    for (std::streamsize i = 0; i < count; ++i) {
        Take(text[i]);
    }
    return count;
}

void LaneOutput::Take(char c) {
    if (c == '\n') {
        EndLine();
        return;
    }
    // A line redrawn in place keeps only its last drawing.
    if (c == '\r') {
        // For example "10%\r20%\n" leaves the line "20%".
        m_partial.clear();
        return;
    }
    m_partial += c;
}

void LaneOutput::EndLine() {
    std::string line = std::move(m_partial);
    // A moved-from string has no guaranteed content. The clear makes it empty for the next line.
    m_partial.clear();
    if (m_mode == Mode::Held) {
        m_lines.push_back(std::move(line));
        return;
    }
    std::lock_guard lock(m_targetLock);
    m_target << WithPrefix(line, m_prefix) << '\n';
    m_target.flush();
}

std::string LaneOutput::WithPrefix(const std::string& line, const std::string& prefix) {
    constexpr std::string_view kProgram = "zelmor: ";
    // With prefix "COM2: ", "zelmor: printer silent" becomes "zelmor: COM2: printer silent", and
    // any other line just gets the prefix in front.
    if (line.starts_with(kProgram)) {
        return std::string(kProgram) + prefix + line.substr(kProgram.size());
    }
    return prefix + line;
}

void LaneOutput::Close() {
    if (!m_partial.empty()) {
        EndLine();
    }
}

} // namespace zelmor::cli

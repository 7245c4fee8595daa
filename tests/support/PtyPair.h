#pragma once

#include <chrono>
#include <string>

namespace zelmor::test {

// A pseudo-terminal pair: the test plays the printer on the master side, the link opens the
// slave device by its path.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    [[nodiscard]] const std::string& SlavePath() const { return m_slavePath; }
    [[nodiscard]] int SlaveFd() const { return m_slave; }
    // The printer side, non-blocking; for handing the line to a foreign program.
    [[nodiscard]] int MasterFd() const { return m_master; }

    // Writes every byte to the printer side of the line.
    void Write(const std::string& bytes);

    // Reads until `count` bytes came or `timeout` passed; returns what came.
    [[nodiscard]] std::string Read(std::size_t count,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Reads until `text` ends what came, or `timeout` passed.
    [[nodiscard]] std::string
    ReadUntil(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // The printer hangs up: the master side is closed.
    void HangUp();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

} // namespace zelmor::test

#pragma once

#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace zelmor::cli {

// Sends the program's trace output (the bytes of received lines and sent frames, the causes of
// failed opens) to a file while it lives. Each piece is flushed at once, so the file holds
// everything up to a failure.
class TraceFile {
public:
    explicit TraceFile(const std::string& path);
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    [[nodiscard]] bool IsOpen() const { return m_state->out.is_open(); }

private:
    struct State {
        std::mutex lock;
        std::ofstream out;
    };
    std::shared_ptr<State> m_state;
};

} // namespace zelmor::cli

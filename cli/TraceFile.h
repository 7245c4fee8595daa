#pragma once

#include "platform/files/AtomicWriter.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zelmor::cli {

// Sends the program's trace output (the bytes of received lines and sent frames, the causes of
// failed opens) to a file while it lives. The trace is written to a new file beside its name,
// each piece at once, so that it holds everything up to a failure, and takes the name when the
// command ends: an old file of that name, or an input of the command, is never cut short.
class TraceFile {
public:
    // `inputs` are the command's input files, which the trace must not replace.
    explicit TraceFile(const std::string& path, const std::vector<std::string>& inputs = {});
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    [[nodiscard]] bool IsOpen() const { return m_open; }
    // Why the file could not be made, or a piece of the trace not written (empty when neither).
    [[nodiscard]] FileFailure Failure() const;
    // Puts the trace in place. False, with the failure set, when that or a write failed.
    [[nodiscard]] bool Finish();

private:
    struct State {
        std::mutex lock;
        AtomicWriter writer;
        FileFailure failure;
    };
    std::shared_ptr<State> m_state;
    bool m_open = false;
    bool m_finished = false;
};

} // namespace zelmor::cli

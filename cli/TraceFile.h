#pragma once

#include "platform/files/AtomicWriter.h"
#include "platform/trace/Trace.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelmor::cli {

// Sends the trace output (the bytes of lines sent and received and of frames, the causes of
// failed opens) of the thread that makes it, and of the link it starts, to a file while it
// lives: with several ports each port's work has a file of its own. The trace is written to a
// new file beside its name, each piece at once, so that it holds everything up to a failure,
// and takes the name when the command ends: an old file of that name, or an input of the
// command, is never cut short. Made and finished on one thread.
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
        bool finished = false; // guarded by lock: a worker still running writes nothing more
    };
    std::shared_ptr<State> m_state;
    std::optional<ThreadTraceRoute> m_route;
    bool m_open = false;
    bool m_finished = false;
};

} // namespace zelmor::cli

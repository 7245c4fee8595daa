/*
 * Makes the writer for the path and, if that works, routes this thread's trace into a sink. The
 * sink writes and flushes each piece under the shared lock, keeping the first failure and dropping
 * later pieces. Finish drops the route, marks the state finished, and commits the writer, or
 * abandons it on any failure. The destructor finishes too, ignoring the result.
 */
#include "cli/TraceFile.h"

namespace zelmor::cli {

TraceFile::TraceFile(const std::string& path, const std::vector<std::string>& inputs)
    : m_state(std::make_shared<State>()) {
    if (!m_state->writer.Create(path, inputs)) {
        m_state->failure = m_state->writer.Failure();
        return;
    }
    m_open = true;
    // The sink holds the state too, so a trace racing the end never writes to a closed file.
    m_route.emplace(std::make_shared<const TraceSink>([state = m_state](std::string_view text) {
        std::lock_guard lock(state->lock);
        if (!state->finished && !state->failure &&
            !(state->writer.Write(text) && state->writer.Flush())) {
            state->failure = state->writer.Failure();
        }
    }));
}

TraceFile::~TraceFile() {
    static_cast<void>(Finish());
}

FileFailure TraceFile::Failure() const {
    std::lock_guard lock(m_state->lock);
    return m_state->failure;
}

bool TraceFile::Finish() {
    // A second call, or one on a file never made, only reports the stored failure.
    if (!m_open || m_finished) {
        return !Failure();
    }
    m_finished = true;
    m_route.reset();
    std::lock_guard lock(m_state->lock);
    m_state->finished = true;
    if (!m_state->failure && !m_state->writer.Commit()) {
        m_state->failure = m_state->writer.Failure();
    }
    if (m_state->failure) {
        m_state->writer.Abandon();
    }
    return !m_state->failure;
}

} // namespace zelmor::cli

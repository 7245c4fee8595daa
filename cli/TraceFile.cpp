#include "cli/TraceFile.h"

#include "platform/trace/Trace.h"

namespace zelmor::cli {

TraceFile::TraceFile(const std::string& path) : m_state(std::make_shared<State>()) {
    m_state->out.open(path, std::ios::binary | std::ios::trunc);
    if (!m_state->out.is_open()) {
        return;
    }
    // The sink holds the state too, so a trace racing the removal never writes to a closed file.
    SetTraceSink([state = m_state](std::string_view text) {
        std::lock_guard lock(state->lock);
        state->out.write(text.data(), static_cast<std::streamsize>(text.size()));
        state->out.flush();
    });
}

TraceFile::~TraceFile() {
    if (IsOpen()) {
        SetTraceSink({});
    }
}

} // namespace zelmor::cli

#include "platform/trace/Trace.h"

#include <atomic>
#include <mutex>

namespace zelmor {
namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}

TraceSink& Sink() {
    static TraceSink sink;
    return sink;
}

std::atomic<bool> g_sinkInstalled{false};

} // namespace

void SetTraceSink(TraceSink sink) {
    std::lock_guard lock(SinkMutex());
    g_sinkInstalled = static_cast<bool>(sink);
    Sink() = std::move(sink);
}

bool TraceEnabled() {
    return g_sinkInstalled.load(std::memory_order_relaxed);
}

void Trace(std::string_view text) {
    if (!TraceEnabled()) {
        return;
    }
    std::lock_guard lock(SinkMutex());
    if (Sink()) {
        Sink()(text);
    }
}

} // namespace zelmor

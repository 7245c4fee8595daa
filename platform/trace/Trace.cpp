/*
 * Routes trace text either to the calling thread's own sink, set by a ThreadTraceRoute, or to one
 * program-wide sink guarded by a mutex. The thread route is checked first and called without any
 * lock. A lock-free flag tracks whether the program-wide sink is set, so TraceEnabled never locks.
 */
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

// Written under the mutex with the sink but read without it; Trace tests the sink again under the
// lock.
std::atomic<bool> g_sinkInstalled{false};

thread_local SharedTraceSink t_route;

} // namespace

void SetTraceSink(TraceSink sink) {
    std::lock_guard lock(SinkMutex());
    g_sinkInstalled = static_cast<bool>(sink);
    Sink() = std::move(sink);
}

bool TraceEnabled() {
    return t_route != nullptr || g_sinkInstalled.load(std::memory_order_relaxed);
}

void Trace(std::string_view text) {
    if (t_route) {
        (*t_route)(text);
        return;
    }
    if (!TraceEnabled()) {
        return;
    }
    std::lock_guard lock(SinkMutex());
    if (Sink()) {
        Sink()(text);
    }
}

ThreadTraceRoute::ThreadTraceRoute(SharedTraceSink sink) {
    if (sink && *sink) {
        m_before = std::move(t_route);
        t_route = std::move(sink);
        m_installed = true;
    }
}

ThreadTraceRoute::~ThreadTraceRoute() {
    if (m_installed) {
        t_route = std::move(m_before);
    }
}

SharedTraceSink CurrentTraceRoute() {
    return t_route;
}

} // namespace zelmor

#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace zelmor {

// The program's debug output. Core code writes here; the application decides where it goes
// (a Qt logging category), tests may capture it. Without a sink, trace text is dropped.
using TraceSink = std::function<void(std::string_view text)>;

// Installs the sink (an empty function removes it). Safe to call while other threads trace.
void SetTraceSink(TraceSink sink);

// Sends one piece of trace text to the sink; callable from any thread.
void Trace(std::string_view text);

// Whether a sink is installed for the program or the calling thread, without taking any lock:
// callers skip formatting trace text that nobody would read. A sink installed or removed
// meanwhile is seen by the next call.
[[nodiscard]] bool TraceEnabled();

using SharedTraceSink = std::shared_ptr<const TraceSink>;

// While it lives, the trace of the thread that made it goes to `sink` in place of the program's
// sink, and so does the trace of the threads this thread starts and hands its route to (a
// link's worker, see CurrentTraceRoute): several printers at once each have a trace of their
// own. An empty sink leaves the thread as it was. Ends on the thread that made it.
class ThreadTraceRoute {
public:
    explicit ThreadTraceRoute(SharedTraceSink sink);
    ~ThreadTraceRoute();
    ThreadTraceRoute(const ThreadTraceRoute&) = delete;
    ThreadTraceRoute& operator=(const ThreadTraceRoute&) = delete;

private:
    SharedTraceSink m_before;
    bool m_installed = false;
};

// The calling thread's own sink, for a thread it starts; empty when it has none.
[[nodiscard]] SharedTraceSink CurrentTraceRoute();

} // namespace zelmor

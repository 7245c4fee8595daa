#pragma once

#include <functional>
#include <string_view>

namespace zelmor {

// The program's debug output. Core code writes here; the application decides where it goes
// (a Qt logging category), tests may capture it. Without a sink, trace text is dropped.
using TraceSink = std::function<void(std::string_view text)>;

// Installs the sink (an empty function removes it). Safe to call while other threads trace.
void SetTraceSink(TraceSink sink);

// Sends one piece of trace text to the sink; callable from any thread.
void Trace(std::string_view text);

// Whether a sink is installed, without taking any lock: callers skip formatting trace text that
// nobody would read. A sink installed or removed meanwhile is seen by the next call.
[[nodiscard]] bool TraceEnabled();

} // namespace zelmor

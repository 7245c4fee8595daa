#pragma once

#include <functional>

namespace zelmor {

// Called with the percentage of an operation done, 0 … 100, each time it changes.
using ProgressSink = std::function<void(int percent)>;

} // namespace zelmor

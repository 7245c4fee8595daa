#pragma once

#include <chrono>
#include <memory>

namespace zelmor::link {

// A monotonic time source for deadlines. The program uses the system's steady clock, so a
// change of the wall clock neither fires nor stalls a deadline; tests move a clock by hand.
class Clock {
public:
    virtual ~Clock() = default;

    // Time since an arbitrary fixed origin; never goes backwards. Callable from any thread.
    [[nodiscard]] virtual std::chrono::nanoseconds Now() const = 0;
};

// The process-wide steady clock.
[[nodiscard]] std::shared_ptr<const Clock> MonotonicClock();

} // namespace zelmor::link

#pragma once

#include "link/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace zelmor::test {

// A clock that moves only when the test moves it; readable from any thread.
class ManualClock final : public link::Clock {
public:
    [[nodiscard]] std::chrono::nanoseconds Now() const override {
        return std::chrono::nanoseconds(m_now.load());
    }
    void Advance(std::chrono::nanoseconds step) { m_now += step.count(); }

private:
    // Starts far from zero, so that no deadline arithmetic relies on a zero origin.
    std::atomic<std::int64_t> m_now{1'000'000'000'000};
};

} // namespace zelmor::test

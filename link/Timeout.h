#pragma once

#include "link/Clock.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace zelmor::link {

// A deadline counted in tenths of a second. Not shared between threads: the thread that arms
// it tests it.
class CTimeout {
public:
    // Not armed; `clock` supplies the time (the steady clock when null).
    explicit CTimeout(std::shared_ptr<const Clock> clock = nullptr);

    // Starts a new deadline `tenths` tenths of a second from now; 0 disarms.
    void Arm(std::uint32_t tenths);

    // Forgets the deadline.
    void Disarm() { m_span = std::chrono::nanoseconds::zero(); }

    // True exactly once: at the first call when the time is strictly past the deadline. False
    // before that, after that until the next Arm, and whenever not armed.
    [[nodiscard]] bool Expired();

    [[nodiscard]] bool IsArmed() const { return m_span != std::chrono::nanoseconds::zero(); }

    // How long until Expired turns true: none when not armed, zero once it is due.
    [[nodiscard]] std::optional<std::chrono::nanoseconds> TimeLeft() const;

private:
    std::shared_ptr<const Clock> m_clock;
    std::chrono::nanoseconds m_span{0};
    std::chrono::nanoseconds m_start{0};
};

} // namespace zelmor::link

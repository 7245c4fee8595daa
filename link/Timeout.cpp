#include "link/Timeout.h"

#include <algorithm>

namespace zelmor::link {

CTimeout::CTimeout(std::shared_ptr<const Clock> clock)
    : m_clock(clock ? std::move(clock) : MonotonicClock()) {}

void CTimeout::Arm(std::uint32_t tenths) {
    // 64-bit nanoseconds hold any 32-bit count of tenths, so long deadlines need no cap.
    m_span = std::chrono::milliseconds(100) * static_cast<std::int64_t>(tenths);
    m_start = m_clock->Now();
}

std::optional<std::chrono::nanoseconds> CTimeout::TimeLeft() const {
    if (!IsArmed()) {
        return std::nullopt;
    }
    // Expired wants the time strictly past the deadline: one nanosecond more.
    const std::chrono::nanoseconds left =
        m_start + m_span - m_clock->Now() + std::chrono::nanoseconds(1);
    return std::max(left, std::chrono::nanoseconds::zero());
}

bool CTimeout::Expired() {
    if (!IsArmed()) {
        return false;
    }
    if (m_clock->Now() <= m_start + m_span) {
        return false;
    }
    Disarm();
    return true;
}

} // namespace zelmor::link

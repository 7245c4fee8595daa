#include "link/Timeout.h"

namespace zelmor::link {

CTimeout::CTimeout(std::shared_ptr<const Clock> clock)
    : m_clock(clock ? std::move(clock) : MonotonicClock()) {}

void CTimeout::Arm(std::uint32_t tenths) {
    // 64-bit nanoseconds hold any 32-bit count of tenths, so long deadlines need no cap.
    m_span = std::chrono::milliseconds(100) * static_cast<std::int64_t>(tenths);
    m_start = m_clock->Now();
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

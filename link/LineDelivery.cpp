/*
 * Complete or Cancel sets its flag under the lock and wakes waiters; Wait blocks until either flag
 * is set.
 */
#include "link/LineDelivery.h"

namespace zelmor::link {

void LineDelivery::Complete() {
    {
        std::lock_guard lock(m_lock);
        m_completed = true;
    }
    m_done.notify_all();
}

void LineDelivery::Cancel() {
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    m_done.notify_all();
}

bool LineDelivery::Wait() {
    std::unique_lock lock(m_lock);
    m_done.wait(lock, [this] { return m_completed || m_cancelled; });
    // If both Complete and Cancel happened, completion wins and Wait returns true.
    return m_completed;
}

bool LineDelivery::IsCompleted() const {
    std::lock_guard lock(m_lock);
    return m_completed;
}

bool LineDelivery::IsCancelled() const {
    std::lock_guard lock(m_lock);
    return m_cancelled;
}

} // namespace zelmor::link

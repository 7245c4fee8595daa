/*
 * Hold arms a point, and the link thread's Reached blocks there under the one mutex while
 * WaitUntilHeld sees it in the held set; Release or ReleaseAll removes it and wakes the thread,
 * and kHoldBound ends any hold that is never released.
 */
#include "tests/link/HandOffGate.h"

namespace zelmor::test {

void HandOffGate::Hold(link::HandOff point) {
    std::lock_guard lock(m_lock);
    m_armed.insert(point);
}

bool HandOffGate::WaitUntilHeld(link::HandOff point, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] { return m_held.count(point) != 0; });
}

void HandOffGate::Release(link::HandOff point) {
    {
        std::lock_guard lock(m_lock);
        m_armed.erase(point);
        m_held.erase(point);
    }
    m_changed.notify_all();
}

void HandOffGate::ReleaseAll() {
    {
        std::lock_guard lock(m_lock);
        m_armed.clear();
        m_held.clear();
    }
    m_changed.notify_all();
}

bool HandOffGate::Overran() const {
    std::lock_guard lock(m_lock);
    return m_overran;
}

void HandOffGate::Reached(link::HandOff point) {
    std::unique_lock lock(m_lock);
    // An erase that removes nothing means the point was not armed, so the thread passes; removing
    // the arming makes a hold happen once.
    if (m_armed.erase(point) == 0) {
        return;
    }
    m_held.insert(point);
    m_changed.notify_all();
    // On timeout the point is dropped from the held set, so a later WaitUntilHeld cannot mistake
    // this hold for a new one.
    if (!m_changed.wait_for(lock, kHoldBound, [&] { return m_held.count(point) == 0; })) {
        m_overran = true;
        m_held.erase(point);
    }
}

} // namespace zelmor::test

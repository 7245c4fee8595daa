/*
 * Test owner that appends every posted report and every delivered line under one mutex, and
 * signals a condition variable after each change. The Wait methods can then block until a count is
 * reached or a deadline passes. A delivered line is stored as text and also as a WM_SETTINGS_LINE
 * report, so posts and lines share one order. While lines are held, each delivery is parked
 * uncompleted until TakeHeldLine hands it to the test, which must complete it itself.
 */
#include "tests/link/RecordingOwner.h"

#include "link/LinkMessages.h"

#include <algorithm>

namespace zelmor::test {

// Notifies after the lock is released; each waiter re-checks its own predicate, so notify_all
// serves waiters for different messages.
void RecordingOwner::Record(Report report) {
    {
        std::lock_guard lock(m_lock);
        m_reports.push_back(report);
    }
    m_changed.notify_all();
}

void RecordingOwner::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    Record({message, wParam, lParam});
}

void RecordingOwner::DeliverLine(std::shared_ptr<link::LineDelivery> delivery) {
    // Copied into a std::string, so the stored text and the handler's argument do not depend on
    // the delivery after it completes.
    const std::string line(delivery->Line().begin(), delivery->Line().end());
    LineHandler handler;
    {
        std::lock_guard lock(m_lock);
        m_lines.push_back(line);
        // A held line skips both the handler and Complete. The single slot keeps only the latest
        // held delivery until TakeHeldLine.
        if (m_hold) {
            m_held = delivery;
            m_reports.push_back({link::WM_SETTINGS_LINE, 0, 0});
            m_changed.notify_all();
            return;
        }
        // The handler is copied out so it runs without m_lock held; a handler that calls back into
        // this owner would otherwise block on the non-recursive mutex.
        handler = m_handler;
    }
    if (handler) {
        handler(line);
    }
    // Recorded after the handler and before Complete, so a test that sees this report knows the
    // handler has already run.
    Record({link::WM_SETTINGS_LINE, 0, 0});
    delivery->Complete();
}

void RecordingOwner::SetLineHandler(LineHandler handler) {
    std::lock_guard lock(m_lock);
    m_handler = std::move(handler);
}

void RecordingOwner::HoldLines(bool hold) {
    std::lock_guard lock(m_lock);
    m_hold = hold;
}

std::shared_ptr<link::LineDelivery> RecordingOwner::TakeHeldLine() {
    std::lock_guard lock(m_lock);
    // Moving out leaves m_held empty, so a second call returns null and WaitForHeldLine waits for
    // the next held line.
    return std::move(m_held);
}

bool RecordingOwner::WaitFor(unsigned message, std::size_t count,
                             std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_lock);
    // Counts every matching report, including those from before the call, so count 2 is met at
    // once if two already arrived. False means the deadline passed with fewer matches.
    return m_changed.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(
                   std::count_if(m_reports.begin(), m_reports.end(), [message](const Report& r) {
                       return r.message == message;
                   })) >= count;
    });
}

bool RecordingOwner::WaitForReports(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] { return m_reports.size() >= count; });
}

bool RecordingOwner::WaitForHeldLine(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, timeout, [this] { return m_held != nullptr; });
}

std::vector<RecordingOwner::Report> RecordingOwner::Reports() const {
    std::lock_guard lock(m_lock);
    return m_reports;
}

std::vector<unsigned> RecordingOwner::Messages() const {
    std::lock_guard lock(m_lock);
    std::vector<unsigned> messages;
    for (const Report& report : m_reports) {
        messages.push_back(report.message);
    }
    return messages;
}

std::size_t RecordingOwner::Count(unsigned message) const {
    std::lock_guard lock(m_lock);
    return static_cast<std::size_t>(
        std::count_if(m_reports.begin(), m_reports.end(),
                      [message](const Report& r) { return r.message == message; }));
}

std::vector<std::string> RecordingOwner::Lines() const {
    std::lock_guard lock(m_lock);
    return m_lines;
}

// The handler, the hold flag and any held delivery are kept.
void RecordingOwner::Clear() {
    std::lock_guard lock(m_lock);
    m_reports.clear();
    m_lines.clear();
}

} // namespace zelmor::test

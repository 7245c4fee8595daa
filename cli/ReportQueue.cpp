/*
 * Lets the link's worker hand over reports and received lines from its own thread while the
 * command's thread blocks in WaitNext. Every push and the interrupt flag change under one mutex,
 * and each one wakes all waiters. Once Interrupt has run, each later WaitNext answers Interrupted
 * at once, ahead of whatever is still queued.
 */
#include "cli/ReportQueue.h"

#include "link/LineDelivery.h"

namespace zelmor::cli {

ReportQueue::~ReportQueue() {
    // A line nobody took must not keep a worker waiting; the link is stopped before this
    // queue goes, so this only matters for lines that arrived in between.
    for (LinkReport& report : m_reports) {
        if (report.line) {
            report.line->Complete();
        }
    }
}

void ReportQueue::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    {
        std::lock_guard lock(m_lock);
        m_reports.push_back(LinkReport{LinkReport::Kind::Posted, message, wParam, lParam, nullptr});
    }
    m_arrived.notify_all();
}

void ReportQueue::DeliverLine(std::shared_ptr<link::LineDelivery> delivery) {
    {
        std::lock_guard lock(m_lock);
        m_reports.push_back(LinkReport{LinkReport::Kind::Line, 0, 0, 0, std::move(delivery)});
    }
    m_arrived.notify_all();
}

void ReportQueue::Interrupt(int signal) {
    int none = 0;
    // Replaces the stored signal only while it is still 0, so the first nonzero signal sticks.
    m_signal.compare_exchange_strong(none, signal);
    m_stopped = true;
    {
        std::lock_guard lock(m_lock);
        // Set under the lock so that a waiter between checking its predicate and going to sleep
        // cannot miss the notify.
        m_interrupted = true;
    }
    m_arrived.notify_all();
}

std::optional<LinkReport> ReportQueue::WaitNext(TimePoint deadline) {
    std::unique_lock lock(m_lock);
    const bool ready = m_arrived.wait_until(lock, deadline,
                                            [this] { return m_interrupted || !m_reports.empty(); });
    if (!ready) {
        return std::nullopt;
    }
    if (m_interrupted) {
        return LinkReport{LinkReport::Kind::Interrupted, 0, 0, 0, nullptr};
    }
    LinkReport report = std::move(m_reports.front());
    m_reports.pop_front();
    return report;
}

} // namespace zelmor::cli

/*
 * Runs the worker loop. The thread is created at once but parks in Body until Resume or a stop
 * request, then calls OnThreadStart, alternates Step and WaitForWork until stopped, and calls
 * OnThreadStop. One mutex and condition variable carry the resume, wake, stop and ended signals,
 * so every notify reaches whichever wait is pending.
 */
#include "link/WorkerThread.h"

#include "platform/trace/Trace.h"

#include <system_error>

namespace zelmor::link {

CWorkerThread::CWorkerThread(std::chrono::milliseconds pollInterval)
    : m_pollInterval(pollInterval) {
    try {
        // The worker traces where the thread that made the link does (its printer's own file
        // when several run at once).
        m_thread = std::thread([this, route = CurrentTraceRoute()] {
            const ThreadTraceRoute traced(route);
            Body();
        });
        m_runState = RunState::Suspended;
    } catch (const std::system_error&) {
        // Without a thread the state stays None: Resume returns 0 and Stop returns true, since
        // nothing is joinable.
        m_runState = RunState::None;
    }
}

CWorkerThread::~CWorkerThread() {
    StopAndJoin();
}

int CWorkerThread::Resume() {
    RunState expected = RunState::Suspended;
    // Only a Suspended worker moves to Running, so a second Resume returns 0.
    if (!m_runState.compare_exchange_strong(expected, RunState::Running)) {
        return 0;
    }
    {
        std::lock_guard lock(m_lock);
        m_resumed = true;
    }
    m_wake.notify_all();
    return 1;
}

void CWorkerThread::RaiseStopRequest() {
    {
        std::lock_guard lock(m_lock);
        m_stopRequested = true;
    }
    m_wake.notify_all();
    OnStopRequested();
}

void CWorkerThread::Join() {
    m_thread.join();
    m_runState = RunState::None;
}

bool CWorkerThread::Stop() {
    if (!m_thread.joinable()) {
        return true;
    }
    RaiseStopRequest();
    // A worker that stops itself cannot join its own thread; its loop ends after the current step.
    if (std::this_thread::get_id() == m_thread.get_id()) {
        return true;
    }
    {
        std::unique_lock lock(m_lock);
        // Waits for m_ended, which is set at the end of Body, rather than joining, so that the
        // wait can be bounded.
        if (!m_wake.wait_for(lock, kStopBound, [this] { return m_ended; })) {
            // Every wait of the worker watches the stop request, so this means a step is stuck
            // in something that does not.
            Trace("worker thread did not end within 10 s of the stop request\n");
            return false;
        }
    }
    Join();
    return true;
}

void CWorkerThread::StopAndJoin() {
    // After a Stop that ran out of time, joins without a bound.
    if (!Stop() && m_thread.joinable() && std::this_thread::get_id() != m_thread.get_id()) {
        Join();
    }
}

void CWorkerThread::Wake() {
    {
        std::lock_guard lock(m_lock);
        m_wakeRequested = true;
    }
    m_wake.notify_all();
}

bool CWorkerThread::WaitForWake(std::optional<std::chrono::nanoseconds> timeout) {
    std::unique_lock lock(m_lock);
    const auto woken = [this] { return m_wakeRequested || m_stopRequested.load(); };
    if (timeout) {
        m_wake.wait_for(lock, *timeout, woken);
    } else {
        m_wake.wait(lock, woken);
    }
    // Clearing the flag makes one Wake end one wait; a wait that timed out or was stopped returns
    // false unless a wake was pending.
    return std::exchange(m_wakeRequested, false);
}

bool CWorkerThread::SleepUnlessStopped(std::chrono::nanoseconds duration) {
    std::unique_lock lock(m_lock);
    return !m_wake.wait_for(lock, duration, [this] { return m_stopRequested.load(); });
}

void CWorkerThread::Body() {
    {
        std::unique_lock lock(m_lock);
        // A stop raised before Resume still runs OnThreadStart and OnThreadStop, but no Step.
        m_wake.wait(lock, [this] { return m_resumed || m_stopRequested.load(); });
    }
    OnThreadStart();
    while (!m_stopRequested.load()) {
        Step();
        if (m_stopRequested.load()) {
            break;
        }
        WaitForWork();
    }
    OnThreadStop();
    {
        std::lock_guard lock(m_lock);
        m_ended = true;
    }
    m_wake.notify_all();
}

} // namespace zelmor::link

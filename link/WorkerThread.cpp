#include "link/WorkerThread.h"

#include "platform/trace/Trace.h"

#include <system_error>

namespace zelmor::link {

CWorkerThread::CWorkerThread(std::chrono::milliseconds pollInterval)
    : m_pollInterval(pollInterval) {
    try {
        m_thread = std::thread([this] { Body(); });
        m_runState = RunState::Suspended;
    } catch (const std::system_error&) {
        m_runState = RunState::None;
    }
}

CWorkerThread::~CWorkerThread() {
    Stop();
}

int CWorkerThread::Resume() {
    RunState expected = RunState::Suspended;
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

void CWorkerThread::Stop() {
    if (m_runState.load() == RunState::None || !m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard lock(m_lock);
        m_stopRequested = true;
    }
    m_wake.notify_all();
    OnStopRequested();
    if (std::this_thread::get_id() == m_thread.get_id()) {
        return;
    }
    {
        std::unique_lock lock(m_lock);
        if (!m_wake.wait_for(lock, kStopBound, [this] { return m_ended; })) {
            // Every wait of the worker watches the stop request, so this means a step is stuck
            // in something that does not; joining is still safer than leaving it running.
            Trace("worker thread did not end within 10 s of the stop request\n");
        }
    }
    m_thread.join();
    m_runState = RunState::None;
}

bool CWorkerThread::SleepUnlessStopped(std::chrono::nanoseconds duration) {
    std::unique_lock lock(m_lock);
    return !m_wake.wait_for(lock, duration, [this] { return m_stopRequested.load(); });
}

void CWorkerThread::Body() {
    {
        std::unique_lock lock(m_lock);
        m_wake.wait(lock, [this] { return m_resumed || m_stopRequested.load(); });
    }
    OnThreadStart();
    while (!m_stopRequested.load()) {
        Step();
        if (!SleepUnlessStopped(m_pollInterval)) {
            break;
        }
    }
    OnThreadStop();
    {
        std::lock_guard lock(m_lock);
        m_ended = true;
    }
    m_wake.notify_all();
}

} // namespace zelmor::link

#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zelmor::link {

// A thread that calls Step, then sleeps the poll interval, until it is asked to stop.
//
// The thread is created suspended by the constructor and runs after Resume. Stop raises the
// stop request, wakes every wait of the thread and joins it; the thread is never killed, since
// a killed thread would leave its locks held. A derived class must call Stop in its own
// destructor, so that Step never runs on a half-destroyed object.
class CWorkerThread {
public:
    static constexpr std::chrono::milliseconds kPollInterval{10};
    // How long Stop waits before it reports a worker that does not end.
    static constexpr std::chrono::milliseconds kStopBound{10000};

    enum class RunState : int { None = 0, Running = 1, Suspended = 2 };

    explicit CWorkerThread(std::chrono::milliseconds pollInterval = kPollInterval);
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts a suspended worker: 1 started; 0 when there is no thread or it is not suspended.
    [[nodiscard]] int Resume();

    // Ends the worker: a step under way is completed, no further step starts. Returns at once
    // when no thread exists. Called from the worker itself, it only raises the request.
    void Stop();

    [[nodiscard]] RunState GetRunState() const { return m_runState.load(); }

    // True once Stop has been called; the worker's own waits end on it.
    [[nodiscard]] bool IsStopRequested() const { return m_stopRequested.load(); }

protected:
    virtual void OnThreadStart() {}
    virtual void OnThreadStop() {}
    virtual void Step() {}

    // Called by Stop on the stopping thread right after the request is raised, for waits that
    // the derived class runs inside Step (port writes, hand-overs to another thread).
    virtual void OnStopRequested() {}

    // Sleeps up to `duration`; false when a stop request cut it short.
    bool SleepUnlessStopped(std::chrono::nanoseconds duration);

private:
    void Body();

    const std::chrono::milliseconds m_pollInterval;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_resumed = false; // guarded by m_lock
    bool m_ended = false;   // guarded by m_lock
    std::atomic<bool> m_stopRequested{false};
    std::atomic<RunState> m_runState{RunState::None};
    std::thread m_thread;
};

} // namespace zelmor::link

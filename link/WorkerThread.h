#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace zelmor::link {

// A thread that calls Step, then waits for more work, until it is asked to stop.
//
// The thread is created suspended by the constructor and runs after Resume. Between two steps
// it waits in WaitForWork: by default until Wake is called or the poll interval has passed; a
// derived class that knows what it waits for replaces that wait. Stop raises the stop request,
// wakes every wait of the thread and joins it; the thread is never killed, since a killed thread
// would leave its locks held. A derived class must call StopAndJoin in its own destructor, so
// that Step never runs on a half-destroyed object.
class CWorkerThread {
public:
    static constexpr std::chrono::milliseconds kPollInterval{10};
    // How long Stop waits for the worker to end.
    static constexpr std::chrono::milliseconds kStopBound{10000};

    enum class RunState : int { None = 0, Running = 1, Suspended = 2 };

    explicit CWorkerThread(std::chrono::milliseconds pollInterval = kPollInterval);
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts a suspended worker: 1 started; 0 when there is no thread or it is not suspended.
    [[nodiscard]] int Resume();

    // Ends the worker: a step under way is completed, no further step starts. True when the
    // worker has ended (or never existed); false when it is still inside a step kStopBound after
    // the request, which stays raised (the destructor waits for the end). Called from the worker
    // itself, it only raises the request and returns true.
    bool Stop();

    [[nodiscard]] RunState GetRunState() const { return m_runState.load(); }

    // True once Stop has been called; the worker's own waits end on it.
    [[nodiscard]] bool IsStopRequested() const { return m_stopRequested.load(); }

protected:
    virtual void OnThreadStart() {}
    virtual void OnThreadStop() {}
    virtual void Step() {}

    // Called by Stop on the stopping thread right after the request is raised, for waits that
    // the derived class runs inside Step or WaitForWork (port waits, hand-overs to another
    // thread).
    virtual void OnStopRequested() {}

    // The wait between two steps; not called once the stop request is raised.
    virtual void WaitForWork() { static_cast<void>(WaitForWake(m_pollInterval)); }

    // Ends the worker's current or next WaitForWake early; any thread. A wake is kept until a
    // wait takes it, so one given just before the wait begins is not lost.
    void Wake();

    // Waits until Wake, Stop or `timeout` (none: no limit); true when woken by Wake.
    bool WaitForWake(std::optional<std::chrono::nanoseconds> timeout);

    // Sleeps up to `duration`; false when a stop request cut it short.
    bool SleepUnlessStopped(std::chrono::nanoseconds duration);

    // Stop, then waits for the worker's end without a bound: for destructors, which must not
    // leave a thread running on the object.
    void StopAndJoin();

private:
    void Body();
    void RaiseStopRequest();
    void Join();

    const std::chrono::milliseconds m_pollInterval;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_resumed = false;       // guarded by m_lock
    bool m_ended = false;         // guarded by m_lock
    bool m_wakeRequested = false; // guarded by m_lock
    std::atomic<bool> m_stopRequested{false};
    std::atomic<RunState> m_runState{RunState::None};
    std::thread m_thread;
};

} // namespace zelmor::link

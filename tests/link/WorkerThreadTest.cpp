/*
 * Tests the worker thread base class through a subclass that counts its thread starts, thread
 * stops and steps under one mutex. After each step it signals a condition variable, so a test can
 * wait for a given count. The tests cover the states Suspended, Running and None, Resume returning
 * 1 only on its first call, Stop cutting a long sleep short, a Wake given before the first wait
 * being kept, Stop called from the worker's own step, and destroying a running worker.
 */
#include "link/WorkerThread.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace std::chrono_literals;
using zelmor::link::CWorkerThread;

namespace {

// Counts its calls and lets the test wait for a number of steps.
class CountingWorker final : public CWorkerThread {
public:
    // The poll interval is the sleep between steps. Tests that pass an hour make the worker step
    // again only when woken or stopped.
    explicit CountingWorker(std::chrono::milliseconds poll = kPollInterval) : CWorkerThread(poll) {}
    // StopAndJoin runs here, so the thread is joined before this class's mutex, condition variable
    // and counters, which the thread uses, are destroyed.
    ~CountingWorker() override { StopAndJoin(); }
    using CWorkerThread::Wake;

    bool WaitForSteps(int count) {
        std::unique_lock lock(m_lock);
        // Waits at most five seconds and returns false if the count was not reached; the tests
        // turn that into an assertion failure instead of hanging.
        return m_changed.wait_for(lock, 5s, [&] { return m_steps >= count; });
    }
    int Steps() {
        std::lock_guard lock(m_lock);
        return m_steps;
    }
    int Starts() {
        std::lock_guard lock(m_lock);
        return m_starts;
    }
    int Stops() {
        std::lock_guard lock(m_lock);
        return m_stops;
    }
    bool stopFromStep = false; // set before Resume

protected:
    void OnThreadStart() override {
        std::lock_guard lock(m_lock);
        ++m_starts;
    }
    void OnThreadStop() override {
        std::lock_guard lock(m_lock);
        ++m_stops;
    }
    void Step() override {
        {
            std::lock_guard lock(m_lock);
            ++m_steps;
        }
        // The notify comes after the lock is released, so a woken waiter can take the mutex at
        // once.
        m_changed.notify_all();
        if (stopFromStep) {
            // Stop called from inside Step ends the thread from the worker itself; the owner's
            // later Stop must then do nothing more, and the stop hook runs once.
            Stop();
        }
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_steps = 0;
    int m_starts = 0;
    int m_stops = 0;
};

TEST(WorkerThread, StartsSuspendedAndResumesOnce) {
    CountingWorker worker;
    EXPECT_EQ(worker.GetRunState(), CWorkerThread::RunState::Suspended);
    EXPECT_EQ(worker.Resume(), 1);
    EXPECT_EQ(worker.GetRunState(), CWorkerThread::RunState::Running);
    EXPECT_EQ(worker.Resume(), 0);
    ASSERT_TRUE(worker.WaitForSteps(3));
    worker.Stop();
    // Once stopped, the state is None. A further Resume returns 0 and runs no step, and a second
    // Stop changes nothing; the start and stop hooks each ran once.
    EXPECT_EQ(worker.GetRunState(), CWorkerThread::RunState::None);
    const int steps = worker.Steps();
    EXPECT_EQ(worker.Resume(), 0);
    worker.Stop();
    EXPECT_EQ(worker.Steps(), steps);
    EXPECT_EQ(worker.Starts(), 1);
    EXPECT_EQ(worker.Stops(), 1);
}

TEST(WorkerThread, StopOfASuspendedWorkerRunsNoStep) {
    CountingWorker worker;
    // Stopping without ever resuming still starts and stops the thread once, with both hooks
    // running, but no Step.
    worker.Stop();
    EXPECT_EQ(worker.Steps(), 0);
    EXPECT_EQ(worker.Starts(), 1);
    EXPECT_EQ(worker.Stops(), 1);
    EXPECT_EQ(worker.GetRunState(), CWorkerThread::RunState::None);
}

TEST(WorkerThread, StopCutsTheSleepBetweenPassesShort) {
    CountingWorker worker(std::chrono::milliseconds(std::chrono::hours(1)));
    ASSERT_EQ(worker.Resume(), 1);
    ASSERT_TRUE(worker.WaitForSteps(1));
    const auto begin = std::chrono::steady_clock::now();
    worker.Stop();
    // The poll interval is an hour, so only Stop breaking into the sleep keeps this under
    // kStopBound; no second step runs.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, CWorkerThread::kStopBound);
    EXPECT_EQ(worker.Steps(), 1);
}

TEST(WorkerThread, AWakeEndsTheWaitBetweenStepsAndIsNotLost) {
    CountingWorker worker(std::chrono::milliseconds(std::chrono::hours(1)));
    worker.Wake(); // given before the first wait: kept for it
    ASSERT_EQ(worker.Resume(), 1);
    // The kept wake gives a second step right after the first, despite the hour-long poll.
    ASSERT_TRUE(worker.WaitForSteps(2));
    worker.Wake();
    ASSERT_TRUE(worker.WaitForSteps(3));
    worker.Stop();
    EXPECT_EQ(worker.Steps(), 3) << "one step per wake, no more";
}

TEST(WorkerThread, StopFromItsOwnStepEndsTheThread) {
    CountingWorker worker;
    worker.stopFromStep = true;
    ASSERT_EQ(worker.Resume(), 1);
    ASSERT_TRUE(worker.WaitForSteps(1));
    worker.Stop();
    EXPECT_EQ(worker.Steps(), 1);
    EXPECT_EQ(worker.Stops(), 1);
}

TEST(WorkerThread, DestructionStopsARunningWorker) {
    auto worker = std::make_unique<CountingWorker>();
    ASSERT_EQ(worker->Resume(), 1);
    ASSERT_TRUE(worker->WaitForSteps(2));
    // Resetting runs the destructor's StopAndJoin on a running worker; the test passes if this
    // returns.
    worker.reset();
}

} // namespace

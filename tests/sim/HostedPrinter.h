/*
 * Runs a PrinterEngine behind a PtyHost on a thread of its own, so a test can talk to it through
 * the pseudo-terminal Device() names. The constructor starts the thread only when the host's Open
 * gives Ready; Stop asks Run to end and joins, while WaitForEnd waits for Run to end unprompted.
 * Engine and host log lines are gathered under their own mutex.
 */
#pragma once

#include "sim/PrinterEngine.h"
#include "sim/PtyHost.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zelmor::sim::test {

// The printer on a pseudo-terminal, its host loop on a thread of its own.
class HostedPrinter {
public:
    explicit HostedPrinter(SimOptions options = {}, const std::string& link = {})
        : m_engine(std::move(options), [this](std::string_view text) { AddLog(text); }),
          m_host(m_engine, [this](std::string_view text) { AddLog(text); }) {
        m_open = m_host.Open(link);
        if (m_open == HostResult::Ready) {
            m_thread = std::thread([this] {
                const HostResult result = m_host.Run();
                const std::lock_guard lock(m_mutex);
                m_result = result;
                m_done = true;
                m_ended.notify_all();
            });
        }
    }
    // Joins the thread before members are destroyed, since the thread uses m_host and the lambdas
    // capture this.
    ~HostedPrinter() { Stop(); }

    HostResult Stop() {
        if (m_thread.joinable()) {
            m_host.RequestStop();
            m_thread.join();
        }
        // Stays IoFailed when the thread never started.
        return m_result;
    }
    // Waits for Run to return by itself (the hang-up switch).
    std::optional<HostResult> WaitForEnd(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        if (!m_ended.wait_for(lock, limit, [this] { return m_done; })) {
            return std::nullopt;
        }
        lock.unlock();
        // After this join the thread is not joinable, so a later Stop or the destructor neither
        // requests a stop nor joins again.
        m_thread.join();
        return m_result;
    }

    // What the printer logged so far, for the messages of failing tests.
    std::string LogText() {
        const std::lock_guard lock(m_logMutex);
        return m_log;
    }

    HostResult OpenResult() const { return m_open; }
    const std::string& Device() const { return m_host.DevicePath(); }

private:
    void AddLog(std::string_view text) {
        const std::lock_guard lock(m_logMutex);
        m_log.append(text).append("\n");
    }

    // Declared before m_engine and m_host, so the logging lambdas they receive find the mutex and
    // string already constructed.
    std::mutex m_logMutex;
    std::string m_log;
    PrinterEngine m_engine;
    PtyHost m_host;
    HostResult m_open = HostResult::OpenFailed;
    HostResult m_result = HostResult::IoFailed;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace zelmor::sim::test

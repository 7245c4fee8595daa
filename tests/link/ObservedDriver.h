/*
 * Wraps another CommDriver, forwards every call to it unchanged, and records what the worker does
 * on the port: the bytes read so far, whether a write is in progress, and when each write began
 * and ended. All recorded state sits under one mutex. Each recording call notifies one condition
 * variable after releasing that mutex, so the wait methods and WaitUntil wake whenever the worker
 * reads, writes or clears the port's errors. Each wait returns false when its timeout runs out
 * first; the timeout is five seconds unless the caller gives another.
 */
#pragma once

#include "platform/comm/CommDriver.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zelmor::test {

// Passes every call to a real driver and lets the test see what the worker is doing: the bytes
// it read and whether a write is under way.
class ObservedDriver final : public comm::CommDriver {
public:
    explicit ObservedDriver(std::unique_ptr<comm::CommDriver> inner) : m_inner(std::move(inner)) {}

    // True once `byte` appears anywhere in the bytes read since construction; the record is never
    // cleared, so a byte read earlier already counts.
    bool WaitForRead(char byte, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout,
                                  [&] { return m_read.find(byte) != std::string::npos; });
    }
    // Waits until `condition` holds, looking again at every poll of the port by the worker.
    bool WaitUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] {
            // The lock is released while the condition runs, so the condition may call WriteTimes
            // or other locking accessors without deadlocking on the non-recursive mutex; it is
            // checked once at the start and then on each notification.
            lock.unlock();
            const bool met = condition();
            lock.lock();
            return met;
        });
    }
    // When each write began and ended, on the steady clock.
    struct TimedWrite {
        std::chrono::steady_clock::time_point begin;
        std::chrono::steady_clock::time_point end;
    };
    [[nodiscard]] std::vector<TimedWrite> WriteTimes() {
        std::lock_guard lock(m_lock);
        return m_writeTimes;
    }
    bool WaitForWriteUnderWay(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] { return m_writing; });
    }

    [[nodiscard]] bool Open(const std::string& portName) override {
        return m_inner->Open(portName);
    }
    [[nodiscard]] bool GetProperties(comm::CommProperties& properties) override {
        return m_inner->GetProperties(properties);
    }
    [[nodiscard]] bool SetQueueSizes(std::uint32_t in, std::uint32_t out) override {
        return m_inner->SetQueueSizes(in, out);
    }
    [[nodiscard]] bool Purge() override { return m_inner->Purge(); }
    [[nodiscard]] bool GetState(comm::DeviceControl& control) override {
        return m_inner->GetState(control);
    }
    [[nodiscard]] bool SetState(const comm::DeviceControl& control) override {
        return m_inner->SetState(control);
    }
    [[nodiscard]] bool ClearErrors(std::uint32_t& errors, comm::CommStatus& status) override {
        // Each error poll wakes the waiters, which is what paces WaitUntil to the worker's polls
        // of the port.
        const bool ok = m_inner->ClearErrors(errors, status);
        {
            std::lock_guard lock(m_lock);
            ++m_polls;
        }
        m_changed.notify_all();
        return ok;
    }
    [[nodiscard]] bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override {
        const bool ok = m_inner->Read(buffer, count, got);
        {
            std::lock_guard lock(m_lock);
            // Appends the `got` bytes that the inner read reported, whatever that read returned.
            m_read.append(reinterpret_cast<const char*>(buffer), got);
        }
        m_changed.notify_all();
        return ok;
    }
    [[nodiscard]] bool Write(const std::uint8_t* buffer, std::size_t count,
                             std::size_t& written) override {
        {
            std::lock_guard lock(m_lock);
            // Set before the inner write starts, so WaitForWriteUnderWay can return while that
            // write is still blocked; the recorded times cover only the inner call.
            m_writing = true;
        }
        m_changed.notify_all();
        const auto begin = std::chrono::steady_clock::now();
        const bool ok = m_inner->Write(buffer, count, written);
        const auto end = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(m_lock);
            m_writing = false;
            m_writeTimes.push_back({begin, end});
        }
        m_changed.notify_all();
        return ok;
    }
    [[nodiscard]] WaitResult Wait(bool forInput,
                                  std::optional<std::chrono::nanoseconds> timeout) override {
        return m_inner->Wait(forInput, timeout);
    }
    void Wake() override { m_inner->Wake(); }
    [[nodiscard]] bool Drain(std::chrono::milliseconds limit) override {
        return m_inner->Drain(limit);
    }
    void CancelIo() override { m_inner->CancelIo(); }
    void Close() override { m_inner->Close(); }

private:
    std::unique_ptr<comm::CommDriver> m_inner;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_read;
    bool m_writing = false;
    std::vector<TimedWrite> m_writeTimes;
    long m_polls = 0;
};

} // namespace zelmor::test

/*
 * A fake serial driver for tests that keeps its port state in memory under one mutex. A test uses
 * it to script failures, incoming bytes, held writes and hang-ups, and then reads back what
 * happened. Most changes notify m_changed, the single condition variable on which both the
 * blocking driver calls (Wait and a held Write) and the test's WaitFor and WaitUntil helpers
 * sleep, so a test thread and the link's thread can step each other. Open, GetProperties,
 * SetQueueSizes, Purge, GetState, SetState and Close are recorded by name in m_calls.
 */
#include "tests/link/FakeCommDriver.h"

#include <algorithm>

namespace zelmor::test {

FakeCommDriver::FakeCommDriver() {
    m_properties.settableParams = comm::SP_PARITY | comm::SP_BAUD | comm::SP_DATABITS |
                                  comm::SP_STOPBITS | comm::SP_HANDSHAKING | comm::SP_PARITY_CHECK;
    m_properties.settableBaud = 0x0007FFFF;
    m_properties.providerCapabilities = comm::PCF_XONXOFF | comm::PCF_DTRDSR | comm::PCF_RTSCTS;
    m_properties.maxBaud = 128000;
    // Deliberately unlike the link's defaults, so that every change shows.
    m_control.baudRate = 9600;
    m_control.byteSize = 7;
    m_control.parity = comm::Parity::Odd;
    m_control.stopBits = comm::StopBits::Two;
}

void FakeCommDriver::SetProperties(const comm::CommProperties& properties) {
    std::lock_guard lock(m_lock);
    m_properties = properties;
}

void FakeCommDriver::SetDeviceControl(const comm::DeviceControl& control) {
    std::lock_guard lock(m_lock);
    m_control = control;
}

// The name is matched by CallFails, and "ClearErrors" and "Read" are also checked directly. A
// failing name is never removed.
void FakeCommDriver::FailCall(const std::string& name) {
    std::lock_guard lock(m_lock);
    m_failing.insert(name);
}

// Writes are numbered from 1 in the order Write is entered, counting failed and held attempts.
void FakeCommDriver::FailWrite(int number) {
    std::lock_guard lock(m_lock);
    m_failingWrites.insert(number);
}

void FakeCommDriver::Deliver(const std::string& bytes) {
    {
        std::lock_guard lock(m_lock);
        m_incoming.insert(m_incoming.end(), bytes.begin(), bytes.end());
    }
    // Notifying after the lock is released lets a Wait for input, or a waiting test, wake to see
    // the new bytes.
    m_changed.notify_all();
}

// While endless, ClearErrors adds a byte whenever the queue is empty, and a Wait for input always
// returns Input.
void FakeCommDriver::SetEndlessInput(bool endless) {
    {
        std::lock_guard lock(m_lock);
        m_endless = endless;
    }
    m_changed.notify_all();
}

// While holding, Write blocks until it is released or CancelIo is called; releasing wakes any held
// writer.
void FakeCommDriver::SetHoldWrites(bool hold) {
    {
        std::lock_guard lock(m_lock);
        m_holdWrites = hold;
    }
    m_changed.notify_all();
}

// Reported only as outQueue 1 or 0 in ClearErrors. It does not notify, so it wakes no waiter.
void FakeCommDriver::SetOutputWaiting(bool waiting) {
    std::lock_guard lock(m_lock);
    m_outputWaiting = waiting;
}

// Bytes already delivered are still read first. Once the queue is empty, ClearErrors fails and a
// Wait for input returns Failed.
void FakeCommDriver::HangUp() {
    {
        std::lock_guard lock(m_lock);
        m_hungUp = true;
    }
    m_changed.notify_all();
}

std::vector<std::string> FakeCommDriver::Calls() const {
    std::lock_guard lock(m_lock);
    return m_calls;
}

int FakeCommDriver::CallCount(const std::string& name) const {
    std::lock_guard lock(m_lock);
    return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), name));
}

std::string FakeCommDriver::OpenedName() const {
    std::lock_guard lock(m_lock);
    return m_openedName;
}

comm::DeviceControl FakeCommDriver::DeviceControl() const {
    std::lock_guard lock(m_lock);
    return m_control;
}

std::vector<std::string> FakeCommDriver::Writes() const {
    std::lock_guard lock(m_lock);
    return m_writes;
}

int FakeCommDriver::WriteAttempts() const {
    std::lock_guard lock(m_lock);
    return m_writeAttempts;
}

int FakeCommDriver::ReadPolls() const {
    std::lock_guard lock(m_lock);
    return m_readPolls;
}

std::size_t FakeCommDriver::Pending() const {
    std::lock_guard lock(m_lock);
    return m_incoming.size();
}

bool FakeCommDriver::Cancelled() const {
    std::lock_guard lock(m_lock);
    return m_cancelled;
}

std::optional<comm::CommDriver::WaitResult> FakeCommDriver::LastWaitResult() const {
    std::lock_guard lock(m_lock);
    return m_lastWait;
}

int FakeCommDriver::Waits() const {
    std::lock_guard lock(m_lock);
    return m_waits;
}

// m_blockedWait is set only while Wait sleeps, so true means the link thread is parked in a Wait
// in that direction.
bool FakeCommDriver::WaitForBlockedWait(bool forInput, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_lock);
    return WaitLocked(lock, timeout, [&] { return m_blockedWait == forInput; });
}

bool FakeCommDriver::WaitLocked(std::unique_lock<std::mutex>& lock,
                                std::chrono::milliseconds timeout,
                                const std::function<bool()>& condition) const {
    return m_changed.wait_for(lock, timeout, condition);
}

bool FakeCommDriver::WaitUntil(const std::function<bool(const FakeCommDriver&)>& condition,
                               std::chrono::milliseconds timeout) const {
    // The condition reads through the public accessors, which lock; poll it on every change.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_lock);
    for (;;) {
        // The condition calls accessors that lock m_lock, and std::mutex is not recursive, so the
        // lock is released around it.
        lock.unlock();
        const bool met = condition(*this);
        lock.lock();
        if (met) {
            return true;
        }
        // After the deadline the condition is checked once more, so a change made just before the
        // timeout still counts. Changes that do not notify are only seen at that final check.
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            lock.unlock();
            return condition(*this);
        }
    }
}

bool FakeCommDriver::WaitForWriteHeld(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_lock);
    return WaitLocked(lock, timeout, [this] { return m_writeHeld; });
}

bool FakeCommDriver::WaitForReadPolls(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_lock);
    return WaitLocked(lock, timeout, [this, count] { return m_readPolls >= count; });
}

// Callers hold m_lock. The call is recorded even when it is made to fail.
bool FakeCommDriver::CallFails(const std::string& name) {
    m_calls.push_back(name);
    return m_failing.count(name) != 0;
}

bool FakeCommDriver::Open(const std::string& portName) {
    std::lock_guard lock(m_lock);
    if (CallFails("Open")) {
        return false;
    }
    m_openedName = portName;
    return true;
}

bool FakeCommDriver::GetProperties(comm::CommProperties& properties) {
    std::lock_guard lock(m_lock);
    if (CallFails("GetProperties")) {
        return false;
    }
    properties = m_properties;
    return true;
}

bool FakeCommDriver::SetQueueSizes(std::uint32_t, std::uint32_t) {
    std::lock_guard lock(m_lock);
    return !CallFails("SetQueueSizes");
}

bool FakeCommDriver::Purge() {
    std::lock_guard lock(m_lock);
    return !CallFails("Purge");
}

// Names a field that SetState will leave unchanged, like a driver that ignores that setting.
void FakeCommDriver::DropOnSet(const std::string& field) {
    std::lock_guard lock(m_lock);
    m_dropped.insert(field);
}

bool FakeCommDriver::GetState(comm::DeviceControl& control) {
    std::lock_guard lock(m_lock);
    if (CallFails("GetState")) {
        return false;
    }
    control = m_control;
    return true;
}

bool FakeCommDriver::SetState(const comm::DeviceControl& control) {
    std::lock_guard lock(m_lock);
    if (CallFails("SetState")) {
        return false;
    }
    comm::DeviceControl kept = control;
    // member is a pointer to a DeviceControl member. For example, after DropOnSet("baudRate"), a
    // SetState asking for 19200 keeps the 9600 set in the constructor.
    const auto keep = [&](const char* field, auto member) {
        if (m_dropped.count(field) != 0) {
            kept.*member = m_control.*member;
        }
    };
    keep("baudRate", &comm::DeviceControl::baudRate);
    keep("byteSize", &comm::DeviceControl::byteSize);
    keep("parity", &comm::DeviceControl::parity);
    keep("stopBits", &comm::DeviceControl::stopBits);
    keep("parityCheck", &comm::DeviceControl::parityCheck);
    keep("outX", &comm::DeviceControl::outX);
    keep("inX", &comm::DeviceControl::inX);
    keep("rtsControl", &comm::DeviceControl::rtsControl);
    keep("dtrControl", &comm::DeviceControl::dtrControl);
    keep("outxDsrFlow", &comm::DeviceControl::outxDsrFlow);
    m_control = kept;
    m_changed.notify_all();
    return true;
}

bool FakeCommDriver::ClearErrors(std::uint32_t& errors, comm::CommStatus& status) {
    {
        std::lock_guard lock(m_lock);
        // Each call counts as one read poll, even one that then fails, and the status is filled in
        // either way.
        ++m_readPolls;
        errors = 0;
        status = comm::CommStatus{};
        if (m_endless && m_incoming.empty()) {
            m_incoming.push_back('x');
        }
        status.inQueue = static_cast<std::uint32_t>(m_incoming.size());
        status.outQueue = m_outputWaiting ? 1 : 0;
    }
    // Notifying after the unlock lets WaitForReadPolls see the new count before the result is
    // decided.
    m_changed.notify_all();
    std::lock_guard lock(m_lock);
    if (m_failing.count("ClearErrors") != 0) {
        return false;
    }
    // Reports failure only after a hang-up with nothing left to read.
    return !(m_hungUp && m_incoming.empty());
}

bool FakeCommDriver::Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) {
    std::lock_guard lock(m_lock);
    got = 0;
    if (m_failing.count("Read") != 0) {
        return false;
    }
    // Takes bytes in arrival order, at most count of them. An empty queue gives true with got 0.
    while (got < count && !m_incoming.empty()) {
        buffer[got++] = m_incoming.front();
        m_incoming.pop_front();
    }
    m_changed.notify_all();
    return true;
}

bool FakeCommDriver::Write(const std::uint8_t* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    std::unique_lock lock(m_lock);
    // The number is taken before any hold, so a held write keeps its place in the FailWrite
    // numbering.
    const int number = ++m_writeAttempts;
    if (m_holdWrites && !m_cancelled) {
        // m_writeHeld is true only while the writer sleeps, which is what WaitForWriteHeld watches
        // for.
        m_writeHeld = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_holdWrites || m_cancelled; });
        m_writeHeld = false;
    }
    // A write that is cancelled, or whose number was made to fail, returns false with written 0
    // and is not recorded in m_writes.
    if (m_cancelled || m_failingWrites.count(number) != 0) {
        m_changed.notify_all();
        return false;
    }
    m_writes.emplace_back(reinterpret_cast<const char*>(buffer), count);
    written = count;
    m_changed.notify_all();
    return true;
}

comm::CommDriver::WaitResult FakeCommDriver::Wait(bool forInput,
                                                  std::optional<std::chrono::nanoseconds> timeout) {
    std::unique_lock lock(m_lock);
    ++m_waits;
    // The order of the checks sets priority: cancellation beats input, and input beats a hang-up,
    // so queued bytes are read before Failed. A pending Wake is consumed by exactly one Wait in
    // either direction.
    const auto outcome = [&]() -> std::optional<WaitResult> {
        if (m_cancelled) {
            return WaitResult::Cancelled;
        }
        if (forInput && (!m_incoming.empty() || m_endless)) {
            return WaitResult::Input;
        }
        if (forInput && m_hungUp) {
            return WaitResult::Failed;
        }
        if (m_wakePending) {
            m_wakePending = false;
            return WaitResult::Woken;
        }
        return std::nullopt;
    };
    std::optional<WaitResult> result = outcome();
    if (!result) {
        // Holds the direction only while sleeping, for WaitForBlockedWait.
        m_blockedWait = forInput;
        m_changed.notify_all();
        // The predicate stores the outcome as it checks, so the result that woke the wait is the
        // one returned.
        const auto until = [&] { return (result = outcome()).has_value(); };
        if (timeout) {
            m_changed.wait_for(lock, *timeout, until);
        } else {
            m_changed.wait(lock, until);
        }
        m_blockedWait.reset();
    }
    // An empty result can only come from a timeout, so it becomes TimedOut. With no timeout the
    // wait lasts until some outcome arrives.
    m_lastWait = result.value_or(WaitResult::TimedOut);
    m_changed.notify_all();
    return *m_lastWait;
}

void FakeCommDriver::Wake() {
    {
        std::lock_guard lock(m_lock);
        // The flag stays set until a Wait consumes it, so a Wake made before the Wait is not lost.
        m_wakePending = true;
    }
    m_changed.notify_all();
}

void FakeCommDriver::CancelIo() {
    {
        std::lock_guard lock(m_lock);
        // Never reset: every later Wait returns Cancelled and every later Write fails.
        m_cancelled = true;
    }
    m_changed.notify_all();
}

void FakeCommDriver::Close() {
    std::lock_guard lock(m_lock);
    // Only records the call; the queues, flags and settings stay as they were.
    m_calls.push_back("Close");
}

} // namespace zelmor::test

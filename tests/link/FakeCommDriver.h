#pragma once

#include "platform/comm/CommDriver.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zelmor::test {

// A scriptable communications driver: capabilities to withhold, calls that fail, bytes for the
// port to receive, writes that are recorded or held. Safe to script from the test thread while
// the link's worker uses it.
class FakeCommDriver final : public comm::CommDriver {
public:
    FakeCommDriver();

    // --- script
    void SetProperties(const comm::CommProperties& properties);
    void SetDeviceControl(const comm::DeviceControl& control);
    // Makes every later call of `name` fail ("Open", "GetProperties", "SetQueueSizes", "Purge",
    // "GetState", "SetState", "ClearErrors", "Read").
    void FailCall(const std::string& name);
    // A device that takes a change without error but keeps `field` as it was ("baudRate",
    // "byteSize", "parity", "stopBits", "parityCheck", "outX", "inX", "rtsControl",
    // "dtrControl", "outxDsrFlow"), as many devices do.
    void DropOnSet(const std::string& field);
    // Makes the write with this 1-based number fail.
    void FailWrite(int number);
    // Bytes that arrive at the port.
    void Deliver(const std::string& bytes);
    // A printer that never stops sending: every read finds bytes.
    void SetEndlessInput(bool endless);
    // Writes wait until released (SetHoldWrites(false)) or cancelled.
    void SetHoldWrites(bool hold);
    // The device vanishes: once the received bytes are read, the port fails.
    void HangUp();
    // Written bytes wait in the port (flow control holds them; ClearErrors counts one) until set
    // false.
    void SetOutputWaiting(bool waiting);

    // --- observation
    [[nodiscard]] std::vector<std::string> Calls() const; // in order, without reads and writes
    [[nodiscard]] int CallCount(const std::string& name) const;
    [[nodiscard]] std::string OpenedName() const;
    [[nodiscard]] comm::DeviceControl DeviceControl() const;
    [[nodiscard]] std::vector<std::string> Writes() const; // payload of every successful write
    [[nodiscard]] int WriteAttempts() const;
    // Error-clearing calls: one per read attempt, and one per look at a line held in the port.
    [[nodiscard]] int ReadPolls() const;
    [[nodiscard]] std::size_t Pending() const; // received bytes not yet read
    [[nodiscard]] bool Cancelled() const;
    // How the last Wait ended; empty while none has ended.
    [[nodiscard]] std::optional<WaitResult> LastWaitResult() const;
    [[nodiscard]] int Waits() const; // Wait calls begun

    // Waits until a Wait is under way (for input, or for a wake only) and blocks.
    bool WaitForBlockedWait(bool forInput,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Waits until `condition` holds over the driver's state, up to `timeout`.
    bool WaitUntil(const std::function<bool(const FakeCommDriver&)>& condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    bool WaitForWriteHeld(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    bool WaitForReadPolls(int count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // --- CommDriver
    [[nodiscard]] bool Open(const std::string& portName) override;
    [[nodiscard]] bool GetProperties(comm::CommProperties& properties) override;
    [[nodiscard]] bool SetQueueSizes(std::uint32_t inBytes, std::uint32_t outBytes) override;
    [[nodiscard]] bool Purge() override;
    [[nodiscard]] bool GetState(comm::DeviceControl& control) override;
    [[nodiscard]] bool SetState(const comm::DeviceControl& control) override;
    [[nodiscard]] bool ClearErrors(std::uint32_t& errors, comm::CommStatus& status) override;
    [[nodiscard]] bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override;
    [[nodiscard]] bool Write(const std::uint8_t* buffer, std::size_t count,
                             std::size_t& written) override;
    [[nodiscard]] WaitResult Wait(bool forInput,
                                  std::optional<std::chrono::nanoseconds> timeout) override;
    void Wake() override;
    void CancelIo() override;
    void Close() override;

private:
    // Records `name` and tells whether it is scripted to fail; m_lock held.
    bool CallFails(const std::string& name);
    bool WaitLocked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout,
                    const std::function<bool()>& condition) const;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    comm::CommProperties m_properties;
    comm::DeviceControl m_control;
    std::set<std::string> m_failing;
    std::set<std::string> m_dropped;
    std::set<int> m_failingWrites;
    std::vector<std::string> m_calls;
    std::string m_openedName;
    std::deque<std::uint8_t> m_incoming;
    bool m_endless = false;
    bool m_hungUp = false;
    bool m_outputWaiting = false;
    bool m_holdWrites = false;
    bool m_writeHeld = false;
    bool m_cancelled = false;
    bool m_wakePending = false;
    std::optional<bool> m_blockedWait; // for input or not, while a Wait blocks
    std::optional<WaitResult> m_lastWait;
    int m_waits = 0;
    int m_writeAttempts = 0;
    int m_readPolls = 0;
    std::vector<std::string> m_writes;
};

} // namespace zelmor::test

#pragma once

#include "platform/comm/CommTypes.h"
#include "platform/comm/OpenFailure.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zelmor::comm {

// The subset of a platform's communications interface that the serial port uses. One object
// drives at most one open port. Backends: TermiosDriver (POSIX) and a scriptable fake in the
// tests.
//
// Threads: Open, GetProperties, SetQueueSizes, Purge and Close run before or after any other
// use. While the port is open, Read, Write and Wait may run on one thread while GetState,
// SetState and ClearErrors run on another, and Drain on the other one once a write has returned;
// CancelIo and Wake may be called from any thread at any time.
class CommDriver {
public:
    // How a Wait ended.
    enum class WaitResult {
        Input,     // bytes wait to be read
        Woken,     // Wake was called
        TimedOut,  // the time given passed first
        Cancelled, // CancelIo was called
        Failed,    // the device reports an error or a hang-up; waiting for input is futile
    };

    virtual ~CommDriver() = default;

    // Opens the port named `portName` ("COM1") for reading and writing, exclusively.
    // False when the name maps to no device or the device cannot be opened.
    [[nodiscard]] virtual bool Open(const std::string& portName) = 0;

    // The driver's capabilities; false when they cannot be read.
    [[nodiscard]] virtual bool GetProperties(CommProperties& properties) = 0;

    // Makes sure that the port holds at least `inBytes` received bytes that nobody has read yet
    // and takes writes of `outBytes` without losing any. A backend whose platform sizes the
    // queues itself changes nothing and answers whether those fixed queues meet the request.
    // False when the port is not open or the request cannot be met.
    [[nodiscard]] virtual bool SetQueueSizes(std::uint32_t inBytes, std::uint32_t outBytes) = 0;

    // Aborts pending reads and writes and drops both queues; false when refused.
    [[nodiscard]] virtual bool Purge() = 0;

    // Reads the settings the device holds now (not those last asked for); false when they
    // cannot be read.
    [[nodiscard]] virtual bool GetState(DeviceControl& control) = 0;

    // Applies `control`; false when the device refuses the change. A device may also take part
    // of it and drop the rest without a word: only GetState afterwards tells.
    [[nodiscard]] virtual bool SetState(const DeviceControl& control) = 0;

    // Clears the error state, returning the error flags and the queue counts. False when the
    // port is unusable (closed, hung up, vanished) and nothing more can be read from it.
    [[nodiscard]] virtual bool ClearErrors(std::uint32_t& errors, CommStatus& status) = 0;

    // Reads up to `count` bytes that are already waiting, never waiting for more. True with
    // `got` = 0 when nothing waits; false on a device error.
    [[nodiscard]] virtual bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) = 0;

    // Writes all `count` bytes, waiting as long as flow control holds the line. True only when
    // every byte was taken; false on a device error or after CancelIo (`written` tells how many
    // bytes went out).
    [[nodiscard]] virtual bool Write(const std::uint8_t* buffer, std::size_t count,
                                     std::size_t& written) = 0;

    // Waits until bytes wait to be read (only when `forInput`), Wake or CancelIo is called, or
    // `timeout` passes (none: no limit). Returns at once when one of these already holds; a Wake
    // is kept until a Wait takes it. Never reads.
    [[nodiscard]] virtual WaitResult Wait(bool forInput,
                                          std::optional<std::chrono::nanoseconds> timeout) = 0;

    // Ends the current or the next Wait with Woken.
    virtual void Wake() = 0;

    // Waits up to `limit` until every byte that writes handed over has left the device, so
    // that closing (which drops what is still queued) loses nothing. False when the time ran
    // out, the port failed or CancelIo was called. A driver that queues nothing of its own has
    // nothing to wait for.
    [[nodiscard]] virtual bool Drain(std::chrono::milliseconds /*limit*/) { return true; }

    // Makes a write under way, and every later one, fail at once; every Wait from then on ends
    // at once with Cancelled. Used when the port's user is
    // shutting down, so that a line held by the printer cannot keep it waiting.
    virtual void CancelIo() = 0;

    // Releases the device; harmless when not open.
    virtual void Close() = 0;
    // Why the last Open failed, for a caller that shows the cause; cause None after a
    // successful one, and from a driver that cannot tell.
    [[nodiscard]] virtual OpenFailure LastOpenFailure() const { return {}; }
};

} // namespace zelmor::comm

#pragma once

#include "platform/comm/CommTypes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zelmor::comm {

// The subset of a platform's communications interface that the serial port uses. One object
// drives at most one open port. Backends: TermiosDriver (POSIX) and a scriptable fake in the
// tests.
//
// Threads: Open, GetProperties, SetQueueSizes, Purge and Close run before or after any other
// use. While the port is open, Read and Write may run on one thread while GetState, SetState and
// ClearErrors run on another, and Drain on the other one once a write has returned; CancelIo may be
// called from any thread at any time.
class CommDriver {
public:
    virtual ~CommDriver() = default;

    // Opens the port named `portName` ("COM1") for reading and writing, exclusively.
    // False when the name maps to no device or the device cannot be opened.
    [[nodiscard]] virtual bool Open(const std::string& portName) = 0;

    // The driver's capabilities; false when they cannot be read.
    [[nodiscard]] virtual bool GetProperties(CommProperties& properties) = 0;

    // Asks for receive and transmit queues of at least these sizes; false when refused.
    [[nodiscard]] virtual bool SetQueueSizes(std::uint32_t inBytes, std::uint32_t outBytes) = 0;

    // Aborts pending reads and writes and drops both queues; false when refused.
    [[nodiscard]] virtual bool Purge() = 0;

    // Reads the current settings; false when they cannot be read.
    [[nodiscard]] virtual bool GetState(DeviceControl& control) = 0;

    // Applies `control`; false when the device refuses any part of it.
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

    // Waits up to `limit` until every byte that writes handed over has left the device, so
    // that closing (which drops what is still queued) loses nothing. False when the time ran
    // out, the port failed or CancelIo was called. A driver that queues nothing of its own has
    // nothing to wait for.
    [[nodiscard]] virtual bool Drain(std::chrono::milliseconds /*limit*/) { return true; }

    // Makes a write under way, and every later one, fail at once. Used when the port's user is
    // shutting down, so that a line held by the printer cannot keep it waiting.
    virtual void CancelIo() = 0;

    // Releases the device; harmless when not open.
    virtual void Close() = 0;
};

} // namespace zelmor::comm

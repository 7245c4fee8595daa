#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace zelmor::sim {

// Bytes on their way across a simulated serial line. A byte is due once the line has carried it:
// at a line speed each byte takes ten bit times after the one before it; without one it is due
// at once. A gap holds a piece of data back after the previous piece, so pieces leave apart.
class PacedQueue {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // bitsPerSecond 0: no pacing.
    explicit PacedQueue(std::uint32_t bitsPerSecond);

    // Queues bytes that reach the line at now (and not before gapAfterPrevious has passed since the
    // previous byte was carried).
    void Push(std::span<const std::uint8_t> bytes, TimePoint now,
              std::chrono::nanoseconds gapAfterPrevious = std::chrono::nanoseconds{0});

    // Removes and returns the bytes due at now, oldest first.
    [[nodiscard]] std::vector<std::uint8_t> PopDue(TimePoint now);

    // When the oldest byte is due; empty when nothing waits.
    [[nodiscard]] std::optional<TimePoint> NextDue() const;

    [[nodiscard]] std::size_t Size() const { return m_bytes.size(); }

    // The time one byte takes on the line; zero without pacing.
    [[nodiscard]] std::chrono::nanoseconds ByteTime() const { return m_byteTime; }

private:
    struct Entry {
        std::uint8_t byte;
        TimePoint due;
    };
    std::chrono::nanoseconds m_byteTime;
    std::optional<TimePoint> m_lineFree; // when the last queued byte has been carried
    std::deque<Entry> m_bytes;
};

} // namespace zelmor::sim

/*
 * Gives each pushed byte a due time and releases bytes in queue order once due. Push starts every
 * new piece from m_lineFree, the time the previous piece finishes, so a piece follows the one
 * before it on the line.
 */
#include "sim/PacedQueue.h"

#include <algorithm>

namespace zelmor::sim {

namespace {
constexpr std::int64_t kBitsPerByte = 10; // start bit, eight data bits, stop bit
} // namespace

// At 9600 bits per second a byte takes 10 × 1 000 000 000 / 9600 = 1 041 666 ns, because the
// integer division truncates.
PacedQueue::PacedQueue(std::uint32_t bitsPerSecond)
    : m_byteTime(bitsPerSecond == 0
                     ? std::chrono::nanoseconds{0}
                     : std::chrono::nanoseconds{kBitsPerByte * 1'000'000'000 / bitsPerSecond}) {}

void PacedQueue::Push(std::span<const std::uint8_t> bytes, TimePoint now,
                      std::chrono::nanoseconds gapAfterPrevious) {
    if (bytes.empty()) {
        return;
    }
    TimePoint start = now;
    if (m_lineFree) {
        // A line that has been free since before now starts the piece at now; otherwise the piece
        // waits until the line is free and the gap has passed.
        start = std::max(now, *m_lineFree + gapAfterPrevious);
    }
    TimePoint due = start;
    for (const std::uint8_t byte : bytes) {
        due += m_byteTime;
        m_bytes.push_back(Entry{byte, due});
    }
    m_lineFree = due;
}

std::vector<std::uint8_t> PacedQueue::PopDue(TimePoint now) {
    std::vector<std::uint8_t> due;
    while (!m_bytes.empty() && m_bytes.front().due <= now) {
        due.push_back(m_bytes.front().byte);
        m_bytes.pop_front();
    }
    return due;
}

std::optional<PacedQueue::TimePoint> PacedQueue::NextDue() const {
    if (m_bytes.empty()) {
        return std::nullopt;
    }
    return m_bytes.front().due;
}

} // namespace zelmor::sim

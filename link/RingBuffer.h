#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zelmor::link {

// A fixed queue of byte records, safe for one producer and one consumer on different threads.
// It holds at most slot count - 1 records of at most slot size bytes each.
class CRingBuffer {
public:
    CRingBuffer(std::size_t slotSize, std::size_t slotCount);

    // Stores a copy of `length` bytes (0 means one full slot). False, storing nothing, when the
    // queue is full or the record is longer than a slot.
    [[nodiscard]] bool Put(const std::uint8_t* record, std::size_t length);

    // Takes the oldest record into `destination`: its length; 0 when the queue is empty; -1 when
    // the record is longer than `capacity` (it then stays queued).
    [[nodiscard]] int Get(std::uint8_t* destination, std::size_t capacity);

    // Takes back the record put last, for a producer whose hand-over failed before any consumer
    // could see it. False when the queue is empty.
    bool DropNewest();

    [[nodiscard]] bool HasData() const;

    // Drops every record.
    void Clear();

    [[nodiscard]] std::size_t SlotSize() const { return m_slotSize; }
    [[nodiscard]] std::size_t SlotCount() const { return m_slotCount; }

private:
    mutable std::mutex m_lock;
    const std::size_t m_slotSize;
    const std::size_t m_slotCount;
    std::vector<std::uint8_t> m_storage;
    std::vector<std::size_t> m_lengths;
    std::size_t m_readIndex = 0;
    std::size_t m_writeIndex = 0;
};

} // namespace zelmor::link
